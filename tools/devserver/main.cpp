// tovalin_devserver: the demo platform service. Prints its base URL and the demo login, then
// serves until SIGINT or SIGTERM.

#include "dev_server.h"
#include "release_version.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// Printed to stdout for --help, and after every error message to stderr by fail.
const char* const usage =
    "usage: tovalin_devserver [--port N] [--seed FILE] [package options] [scenario switches]\n"
    "  --port N                  listen on 127.0.0.1:N (0: any free port; default 8787)\n"
    "  --seed FILE               start from another seed file instead of the built-in one\n"
    "  --token-file FILE         keep issued tokens in FILE, so logins survive a restart\n"
    "  --windows-game=FILE       game packages hold this Windows program (read at start) as\n"
    "                            <Game Name>.exe, with exit_code.txt beside it\n"
    "  --release-installer=FILE  the launcher release holds this file (an .msi, say) under its\n"
    "                            own name instead of the TovalinBaseSetup.exe script\n"
    "  --release-version=X       offer the launcher release as version X\n"
    "  --maintenance             answer 503 everywhere but /__admin/\n"
    "  --policy-not-approved     403 POLICY_IS_NOT_APPROVED until the policy is approved\n"
    "  --profile-not-registered  400 PROFILE_NOT_REGISTERED until a profile is saved\n"
    "  --premium-plan            the facility account holds the premium plan\n"
    "  --slow-download=BYTES     send downloads at BYTES per second\n"
    "  --no-content-length       send downloads chunked, without a length\n"
    "  --failing-package=KIND    packages fail: 500 (server error), broken-zip, or zip-slip\n"
    "                            (hostile entries beside the program)\n"
    "  --generated-games=N       serve a made-up catalogue of N games (ids from 1000)\n"
    "  --drop-download-after=K   close every package answer after K bytes of its body\n"
    "  --drop-download-once=K    the same for the next package answer only\n"
    "  --wrong-length=D          package answers announce their length + D (D may be < 0)\n"
    "  --ignore-ranges           package answers are whole (200), without Accept-Ranges\n"
    "Change the scenario while it runs: POST /__admin/scenario with a JSON object, e.g.\n"
    "  {\"maintenance\": true}; GET shows it. POST /__admin/games/ID/bump publishes a new\n"
    "  version of a game. POST /__admin/forget-tokens ends every login. GET /__admin/requests\n"
    "  lists the requests received, DELETE forgets them. POST /__admin/users/ID/token gives a\n"
    "  login token for an account.\n";

// A volatile sig_atomic_t is the kind of object a signal handler may portably write. The main loop
// polls it.
volatile std::sig_atomic_t stopRequested = 0;

// Only sets the flag, because a handler runs asynchronously and may not safely do I/O or stop the
// server itself.
void requestStop(int) {
    stopRequested = 1;
}

// Exit status 2 marks a command-line error, which sets it apart from status 1 for failures while
// running.
int fail(const QString& message) {
    std::fprintf(stderr, "tovalin_devserver: %s\n%s", qPrintable(message), usage);
    return 2;
}

// The whole file; `error` says why it could not be read.
QByteArray readWhole(const QString& path, QString* error) {
    // Callers find out about failure through error, not through the result. The function only ever
    // sets error, so it must start out empty.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    // The bytes read so far are returned even when an error is set.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    else if (bytes.isEmpty())
        *error = QStringLiteral("%1 is empty").arg(path);
    return bytes;
}

// The whole file named by the option `option` (its value `path`, none when it has none); `error`
// says why it could not be had, naming the option.
QByteArray readWhole(const QString& option, const std::optional<QString>& path, QString* error) {
    // Covers an option given last with no value, and an option written as "--name=" with nothing
    // after the sign.
    if (!path || path->isEmpty()) {
        *error = option + QStringLiteral(" needs a file");
        return {};
    }
    QByteArray bytes = readWhole(*path, error);
    // The option name is put in front, as in "--windows-game: cannot read …", so the user knows
    // which option failed.
    if (!error->isEmpty())
        error->prepend(option + u": ");
    return bytes;
}
} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    // argv[0] is the program name and is skipped. The arguments are decoded with the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    quint16 port = 8787;
    QString seedPath;
    QString tokenFile;
    QByteArray windowsGame;
    QString installerName;
    QByteArray installer;
    QString releaseVersion;
    QStringList scenarioArguments;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Accepts both "--name=value" and "--name value". The second form takes the next argument
        // by advancing i, so the loop does not see it again. A bare "--port" as the last argument
        // gives nullopt.
        auto value = [&](const QString& name) -> std::optional<QString> {
            if (argument.startsWith(name + u'='))
                return argument.mid(name.size() + 1);
            if (argument == name && i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        if (argument == u"--help" || argument == u"-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == u"--port" || argument.startsWith(u"--port=")) {
            bool ok = false;
            const auto text = value(QStringLiteral("--port"));
            // toUInt leaves ok false for empty or non-numeric text, and the upper bound keeps the
            // number within quint16. "--port 70000" is rejected, and 0 is accepted, meaning any
            // free port.
            const uint number = text ? text->toUInt(&ok) : 0;
            if (!ok || number > 65535)
                return fail(QStringLiteral("--port needs a port number"));
            port = quint16(number);
        } else if (argument == u"--seed" || argument.startsWith(u"--seed=")) {
            const auto text = value(QStringLiteral("--seed"));
            if (!text || text->isEmpty())
                return fail(QStringLiteral("--seed needs a file"));
            seedPath = *text;
        } else if (argument == u"--token-file" || argument.startsWith(u"--token-file=")) {
            const auto text = value(QStringLiteral("--token-file"));
            if (!text || text->isEmpty())
                return fail(QStringLiteral("--token-file needs a file"));
            tokenFile = *text;
        } else if (argument == u"--windows-game" || argument.startsWith(u"--windows-game=")) {
            const auto text = value(QStringLiteral("--windows-game"));
            QString error;
            windowsGame = readWhole(QStringLiteral("--windows-game"), text, &error);
            if (!error.isEmpty())
                return fail(error);
            // A Windows program starts with the DOS header's "MZ": this catches a script or a
            // build's other output given by mistake.
            if (!windowsGame.startsWith("MZ"))
                return fail(
                    QStringLiteral("--windows-game: %1 is not a Windows program").arg(*text));
        } else if (argument == u"--release-installer" ||
                   argument.startsWith(u"--release-installer=")) {
            const auto text = value(QStringLiteral("--release-installer"));
            QString error;
            installer = readWhole(QStringLiteral("--release-installer"), text, &error);
            if (!error.isEmpty())
                return fail(error);
            // Only the file name without its directory is kept. Whether it is empty is what later
            // decides if setReleaseInstaller is called.
            installerName = QFileInfo(*text).fileName();
        } else if (argument == u"--release-version" || argument.startsWith(u"--release-version=")) {
            const auto text = value(QStringLiteral("--release-version"));
            // The text must be a version ReleaseVersion can parse, so a bad value stops the
            // program before the server is built.
            if (!text || !ReleaseVersion::parse(*text))
                return fail(QStringLiteral("--release-version needs a version such as 3.2.0"));
            releaseVersion = *text;
        } else {
            // Every argument not handled above, unknown options included, goes to
            // DevScenario::withArguments to be parsed.
            scenarioArguments.append(argument);
        }
    }

    // The handlers are installed before the server starts, so a signal that arrives during
    // start-up ends the wait loop at once.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    try {
        const DevScenario scenario = DevScenario().withArguments(scenarioArguments);
        SeedData seed = seedPath.isEmpty() ? SeedData::builtIn() : SeedData::fromFile(seedPath);
        // The version is changed on the seed before the seed is moved into the server. The flag is
        // rejected when the seed has no release to give a version to.
        if (!releaseVersion.isEmpty()) {
            if (!seed.release)
                return fail(QStringLiteral("--release-version: the seed offers no release"));
            seed.release->version = releaseVersion;
        }
        DevServer server(std::move(seed), scenario);
        server.setWindowsGame(windowsGame);
        if (!installerName.isEmpty())
            server.setReleaseInstaller(installerName, installer);
        // The logger lambda captures nothing, so it uses a static mutex. The lock keeps lines from
        // calls that overlap from mixing on stderr.
        static std::mutex logMutex;
        server.setLogger([](const QString& line) {
            std::lock_guard lock(logMutex);
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        });
        if (!tokenFile.isEmpty())
            server.keepTokensIn(tokenFile);
        const QString url = server.start(port);
        // Prints the base URL on the first line and the email and password, separated by a space,
        // on the second.
        std::printf("%s\n%s %s\n", url.toUtf8().constData(),
                    server.demoEmail().toUtf8().constData(),
                    server.demoPassword().toUtf8().constData());
        // stdout may be fully buffered when it is piped, so the flush lets a reading process see
        // both lines while the server keeps running.
        std::fflush(stdout);
        // Checks the signal flag every 50 ms and then stops the server in an orderly way.
        while (!stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.stop();
    } catch (const std::invalid_argument& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovalin_devserver: %s\n", error.what());
        return 1;
    }
    return 0;
}
