// Start-up benchmark: time from process start to the first frame on screen of
//  - a minimal Qt Widgets window (the yardstick),
//  - the same window with one line of text (a reference: what finding and loading fonts costs
//    any window that shows text),
//  - the launcher's login screen (no stored login),
//  - the launcher's home screen "/" with a stored login,
// each measured N times, interleaved, against the demo platform service on loopback, in fresh
// per-user folders. Prints every run and the medians.
//
//   startup_bench [--runs N] [--trace] [--variant NAME=VALUE]
//
// Each program also reports the CPU time it has used by its first frame, all threads together: the
// work each start does, which other load on the machine bends far less than the time.
//
// With --trace the programs also report their start-up steps (TOVALIN_STARTUP_TRACE), and the
// medians of each step's time since the process start are printed per program. --variant adds the
// login screen started with NAME=VALUE in its environment, interleaved with the others: an A/B
// comparison for a change put behind a variable while it is being tried.

#include "data/app_context.h"
#include "data/app_phase.h"
#include "data/app_storage.h"
#include "dev_server.h"
#include "domain/model/auth.h"
#include "startup_trace.h"
#include "support/copy_directory.h"
#include "support/dot_env.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// One run: milliseconds from the process start to its first frame, and to each step it marked;
// the CPU milliseconds the process had used by its first frame.
struct Measurement {
    double firstFrame = 0;
    std::optional<double> cpu;
    std::vector<std::pair<QByteArray, double>> steps;
};

// Runs `program` once.
std::optional<Measurement> measure(const QString& program, const QStringList& arguments,
                                   const QString& workingDir,
                                   const QProcessEnvironment& environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = StartupTrace::steadyNow();
    process.start();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const auto since = [started](const QByteArray& nanoseconds) {
        return double(nanoseconds.trimmed().toLongLong() - started) / 1e6;
    };
    Measurement result;
    bool framed = false;
    const QList<QByteArray> lines = process.readAllStandardError().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("tovalin-startup-probe ")) {
            const QList<QByteArray> fields = line.mid(22).trimmed().split(' ');
            result.firstFrame = since(fields.at(0));
            if (fields.size() > 1)
                result.cpu = double(fields.at(1).toLongLong()) / 1e6;
            framed = true;
        } else if (line.startsWith("tovalin-startup-mark ")) {
            const QByteArray rest = line.mid(21);
            const qsizetype space = rest.lastIndexOf(' ');
            result.steps.emplace_back(rest.left(space), since(rest.mid(space + 1)));
        }
    }
    if (!framed)
        return std::nullopt;
    return result;
}

// The launcher's screens reach the screen within this many times the minimal window's time.
constexpr double kGoal = 1.3;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 10;
    const QStringList arguments = app.arguments();
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < arguments.size())
        runs = std::max(1, arguments.at(runsAt + 1).toInt());
    const bool trace = arguments.contains(QStringLiteral("--trace"));

    const QString outDir = QStringLiteral(TOVALIN_BENCH_OUT_DIR);
    const QString minimal = QStringLiteral(TOVALIN_BENCH_MINIMAL_WINDOW);

    // Fresh per-user folders for this process and the launchers it starts. The settings key goes
    // to the credential store of the session bus only when the bus is a private one
    // (bench/startup.sh starts one with a throwaway keyring): the key written here would replace
    // the real launcher's. Otherwise it lives in a key file both sides find.
    const bool privateSession = qEnvironmentVariableIsSet("TOVALIN_BENCH_PRIVATE_SESSION");
    QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    for (const char* sub : {"data", "cache", "config"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    if (!privateSession)
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication::setOrganizationName(QStringLiteral("Tovalin"));
    QCoreApplication::setApplicationName(QStringLiteral("tovalin_base"));

    DevServer server;
    const QString baseUrl = server.start();

    // The installed layout with an .env pointing at the demo service.
    const QString layout = home.path() + u"/launcher";
    QDir().mkpath(layout + u"/data");
    QFile::copy(outDir + u"/tovalin_base", layout + u"/tovalin_base");
    QFile::link(outDir + u"/data/app.so", layout + u"/data/app.so");
    TestSupport::copyDirectory(outDir + u"/data/assets", layout + u"/data/assets");
    QString env;
    {
        QFile source(outDir + u"/data/assets/.env");
        source.open(QIODevice::ReadOnly);
        for (const QString& line : QString::fromUtf8(source.readAll()).split(u'\n')) {
            if (!line.startsWith(u"API_BASE_URL=") && !line.startsWith(u"APP_ENVIRONMENT="))
                env += line + u'\n';
        }
    }
    env += u"API_BASE_URL=" + baseUrl + u"\nAPP_ENVIRONMENT=local\n";
    {
        QFile target(layout + u"/data/assets/.env");
        target.open(QIODevice::WriteOnly | QIODevice::Truncate);
        target.write(env.toUtf8());
    }
    dotenv().loadFromString(env);

    const QString storeFile = AppStorage::defaultFilePath();
    const QString token = server.issueToken(100);
    auto storeLogin = [&](bool withToken) {
        // The launcher holds the file only while it runs, so each run starts from what is
        // written here.
        AppStorage::setStore(nullptr);
        QFile::remove(storeFile);
        TestSupport::runTask(
            AppStorage::write(QStringLiteral("key.language"), QStringLiteral("en")));
        if (withToken)
            TestSupport::runTask(AppContext::setAuth(std::make_shared<const Auth>(Auth{token})));
        AppStorage::setStore(nullptr);
    };

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!privateSession)
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (trace)
        environment.insert(QStringLiteral("TOVALIN_STARTUP_TRACE"), QStringLiteral("1"));

    struct Case {
        QString name;
        QString program;
        std::optional<QString> probe = std::nullopt;
        bool withToken = false;
        std::optional<std::pair<QString, QString>> variable = std::nullopt;
        QStringList arguments = {};
        // A reference figure, not held to the goal.
        bool reference = false;
    };
    std::vector<Case> cases = {
        {QStringLiteral("minimal Qt Widgets window"), minimal, std::nullopt, false},
        {.name = QStringLiteral("minimal window with a line of text"),
         .program = minimal,
         .arguments = {QStringLiteral("--text")},
         .reference = true},
        {QStringLiteral("launcher, login screen"), layout + u"/tovalin_base",
         QStringLiteral("/login"), false},
        {QStringLiteral("launcher, \"/\" with a stored login"), layout + u"/tovalin_base",
         QStringLiteral("/"), true},
    };
    const qsizetype variantAt = arguments.indexOf(QStringLiteral("--variant"));
    if (variantAt >= 0 && variantAt + 1 < arguments.size()) {
        const QString assignment = arguments.at(variantAt + 1);
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals <= 0) {
            QTextStream(stderr) << "--variant takes NAME=VALUE\n";
            return 1;
        }
        cases.push_back({u"launcher, login screen, " + assignment, layout + u"/tovalin_base",
                         QStringLiteral("/login"), false,
                         std::pair(assignment.left(equals), assignment.mid(equals + 1))});
    }
    std::map<QString, std::vector<double>> results;
    std::map<QString, std::vector<double>> cpuTimes;
    // Per program, its steps in the order of the first run, each with its times.
    std::map<QString, std::vector<std::pair<QByteArray, std::vector<double>>>> steps;
    QTextStream out(stdout);
    for (int run = 1; run <= runs; ++run) {
        for (const Case& c : cases) {
            QProcessEnvironment caseEnvironment = environment;
            if (c.probe) {
                storeLogin(c.withToken);
                caseEnvironment.insert(QStringLiteral("TOVALIN_STARTUP_PROBE"), *c.probe);
                if (c.variable)
                    caseEnvironment.insert(c.variable->first, c.variable->second);
            }
            const auto ms = measure(c.program, c.arguments, layout, caseEnvironment);
            if (!ms) {
                out << "run " << run << ", " << c.name << ": no first frame reported\n";
                out.flush();
                return 1;
            }
            results[c.name].push_back(ms->firstFrame);
            if (ms->cpu)
                cpuTimes[c.name].push_back(*ms->cpu);
            auto& named = steps[c.name];
            for (const auto& [step, at] : ms->steps) {
                auto found = std::find_if(named.begin(), named.end(),
                                          [&](const auto& entry) { return entry.first == step; });
                if (found == named.end())
                    found = named.insert(named.end(), {step, {}});
                found->second.push_back(at);
            }
            out << "run " << run << ", " << c.name << ": "
                << QString::number(ms->firstFrame, 'f', 1) << " ms\n";
            out.flush();
        }
    }
    const double yardstick = median(results[cases[0].name]);
    out << "\nmedians of " << runs << " runs (platform "
        << qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")) << ", settings key "
        << (privateSession ? "in a credential store" : "in a key file") << "):\n";
    // One line of a table; the ratio to the minimal window's figure.
    const auto report = [&out](const QString& name, double m, double base) {
        out << "  " << name << ": " << QString::number(m, 'f', 1) << " ms ("
            << QString::number(m / base, 'f', 2) << "x the minimal window)\n";
        return m / base;
    };
    bool within = true;
    for (const Case& c : cases) {
        if (report(c.name, median(results[c.name]), yardstick) > kGoal && !c.reference)
            within = false;
    }
    out << (within ? "within " : "NOT within ") << kGoal << "x the minimal window\n";
    if (cpuTimes[cases[0].name].size() == size_t(runs)) {
        const double yardstickCpu = median(cpuTimes[cases[0].name]);
        out << "\nCPU time by the first frame (medians, all threads):\n";
        for (const Case& c : cases) {
            if (cpuTimes[c.name].size() == size_t(runs))
                report(c.name, median(cpuTimes[c.name]), yardstickCpu);
        }
    }
    if (trace) {
        for (const Case& c : cases) {
            out << "\nsteps of " << c.name << " (median ms since the process start):\n";
            for (const auto& [step, times] : steps[c.name])
                out << "  " << QString::number(median(times), 'f', 1).rightJustified(6) << "  "
                    << step << '\n';
            out << "  " << QString::number(median(results[c.name]), 'f', 1).rightJustified(6)
                << "  first frame\n";
        }
    }
    server.stop();
    return within ? 0 : 2;
}
