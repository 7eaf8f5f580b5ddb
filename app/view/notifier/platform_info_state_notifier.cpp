#include "view/notifier/platform_info_state_notifier.h"

#include "data/app_phase.h"
#include "data/logger/logger.h"
#include "data/package_installation.h"
#include "data/package_unpacker.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/platform_update_exception.h"
#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "support/async.h"
#include "support/detached_process.h"
#include "support/installer_trust.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLockFile>
#include <QtConcurrent>

#include <chrono>

namespace {
QString lockPath(const QString& dataDir) {
    return dataDir + QStringLiteral("/tovalin-base.lock");
}

QString downloadPath(const QString& dataDir) {
    return dataDir + QStringLiteral("/tovalin-base.zip");
}

bool isLoopback(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

PlatformInfoStateNotifier::PlatformInfoStateNotifier(
    std::shared_ptr<PlatformInfoRepository> repository,
    std::shared_ptr<BinaryDownloader> downloader, QString runningVersion,
    std::function<bool()> accountLoaded)
    : repository_(std::move(repository)), downloader_(std::move(downloader)),
      runningVersion_(std::move(runningVersion)), accountLoaded_(std::move(accountLoaded)) {
    dots_.setParent(this);
    dots_.setObjectName(QStringLiteral("platformInfoDots"));
    dots_.setInterval(std::chrono::milliseconds(300));
    connect(&dots_, &QTimer::timeout, this, [this] {
        try {
            tick();
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });
}

namespace {
// Removes what an interrupted download or unpacking of a release left in `dataDir` (restoring a
// release folder whose swap was cut short), unless another launcher is at work there. What cannot
// be removed now is returned, to be logged.
QStringList removeReleaseLeftovers(const QString& dataDir) {
    QLockFile lock(lockPath(dataDir));
    if (!lock.tryLock(0))
        return {};
    QStringList problems;
    // The archive arrives beside the release folder and moves into it once unpacked: one found
    // there is a leftover, as is its part.
    const QString archive = downloadPath(dataDir);
    for (const QString& file : QStringList{archive + u".part", archive}) {
        if (QFile::exists(file) && !QFile::remove(file))
            problems.append(u"Cannot remove " + file);
    }
    try {
        PackageUnpacker::discardLeftovers(PlatformInfoStateNotifier::releaseDir(dataDir));
    } catch (const FileSystemException& failure) {
        problems.append(failure.text());
    }
    return problems;
}
} // namespace

QCoro::Task<void> PlatformInfoStateNotifier::removeLeftovers() {
    const auto keep = keepAlive();
    try {
        const QString dataDir = co_await PackageInstallation::dataFolder();
        // Thousands of files must not stall the window.
        leftoversRemoval_ =
            QtConcurrent::run([dataDir] { return removeReleaseLeftovers(dataDir); });
        QFuture<QStringList> removed = leftoversRemoval_;
        const QStringList problems = co_await removed;
        for (const QString& problem : problems)
            log().info(u"A release leftover stays until the next start: " + problem);
    } catch (const FileSystemException& failure) {
        log().info(u"The release leftovers could not be looked for: " + failure.text());
    }
}

void PlatformInfoStateNotifier::start() {
    startOwned(removeLeftovers());
    // Before an account is loaded the answer could only be a refusal (or, with the service gone,
    // an alert over the screen that already says so).
    if (!accountLoaded_ || accountLoaded_())
        startOwned(syncOnce());
}

QCoro::Task<void> PlatformInfoStateNotifier::syncOnce() {
    const auto keep = keepAlive();
    if (answered_ || asking_)
        co_return;
    asking_ = true;
    try {
        co_await sync();
    } catch (...) {
        // A check the service could not answer is no news for staff: it is logged, and the
        // session's next reload of its account asks again. The service's other answers at the same
        // time lead to the maintenance or login screen when they must.
        asking_ = false;
        log().error(u"The check for a new launcher version failed: " +
                    Async::describe(std::current_exception()));
        co_return;
    }
    asking_ = false;
    answered_ = true;
}

void PlatformInfoStateNotifier::tick() {
    update([](PlatformInfoState& state) {
        state.downloadIndicator = u'.' + QString(state.downloadIndicator.size() % 4, u'.');
    });
    if (state().updateStatus != PlatformInfoUpdateStatus::DOWNLOADING)
        dots_.stop();
}

QCoro::Task<void> PlatformInfoStateNotifier::sync() {
    const auto keep = keepAlive();
    const Version version = Version::parse(runningVersion_.section(u'+', 0, 0));
    const std::optional<PlatformInfo> latest = co_await repository_->latest(version);
    update([&latest](PlatformInfoState& state) {
        state.latest = latest;
        state.updateStatus = latest ? std::optional(PlatformInfoUpdateStatus::READY) : std::nullopt;
    });
}

void PlatformInfoStateNotifier::checkReleaseUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty()) {
        if (scheme == u"https")
            return;
        if (scheme == u"http" && isLoopback(url.host()) &&
            AppPhase::instance().environment() == Environment::Local)
            return;
    }
    throw TovalinException(std::nullopt, S::current().error__release_url_insecure(),
                           u"Release URL refused: " + url.toString(QUrl::RemoveUserInfo));
}

QCoro::Task<void> PlatformInfoStateNotifier::download() {
    const auto keep = keepAlive();
    const std::optional<PlatformInfo> latest = state().latest;
    if (!latest)
        throw TovalinException(std::nullopt, S::current().error__new_version_not_exists());
    if (state().updateStatus == PlatformInfoUpdateStatus::DOWNLOADING)
        co_return;
    dots_.start();
    update([](PlatformInfoState& state) {
        state.updateStatus = PlatformInfoUpdateStatus::DOWNLOADING;
    });
    std::exception_ptr failure;
    try {
        const QString folder = co_await receiveAndUnpack(latest->url);
        update([&folder](PlatformInfoState& state) {
            state.binaryDir = folder;
            state.updateStatus = PlatformInfoUpdateStatus::DOWNLOADED;
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The bar offers the download again; the dots stop at their next tick.
    update([](PlatformInfoState& state) { state.updateStatus = PlatformInfoUpdateStatus::READY; });
    throw PlatformUpdateException(failure, Async::describe(failure));
}

QCoro::Task<QString> PlatformInfoStateNotifier::receiveAndUnpack(QUrl url) {
    checkReleaseUrl(url);
    const QString dataDir = co_await PackageInstallation::dataFolder();
    // The archive arrives beside the release folder, which the unpacking replaces as a whole, and
    // moves into it afterwards.
    const QString downloaded = downloadPath(dataDir);
    PackageInstallation installation(downloader_, url.toString(),
                                     PackageInstallation::Files{lockPath(dataDir), downloaded,
                                                                downloaded + u".part",
                                                                releaseDir(dataDir)},
                                     FileDownload::kReleaseCeilingBytes);
    // The clean-up at start holds the lock while it runs: a download waits for it.
    if (leftoversRemoval_.isValid() && !leftoversRemoval_.isFinished()) {
        QFuture<QStringList> removal = leftoversRemoval_;
        co_await removal;
    }
    // Two launchers on this machine must not write the same files.
    if (!installation.lock())
        throw TovalinException(std::nullopt, S::current().error__release_busy(),
                               u"Another launcher holds " + lockPath(dataDir));
    co_await installation.open();
    co_await installation.receive();
    const QString folder = releaseDir(dataDir);
    try {
        co_await installation.unpack();
    } catch (...) {
        QFile::remove(downloaded);
        throw;
    }
    // The archive stays next to the unpacked files.
    QFile::remove(archivePath(dataDir));
    if (!QFile::rename(downloaded, archivePath(dataDir))) {
        log().info(u"The release archive could not be moved into " + folder);
        QFile::remove(downloaded);
    }
    co_return folder;
}

QCoro::Task<void> PlatformInfoStateNotifier::launchInstaller() {
    const auto keep = keepAlive();
    const std::optional<QString> folder = state().binaryDir;
    if (!folder)
        throw TovalinException(std::nullopt, S::current().error__new_version_not_exists());
    // A second installer over a running one would only fail, or worse, interleave.
    if (state().installerRunning)
        co_return;
    update([](PlatformInfoState& state) { state.installerRunning = true; });
    std::optional<qint64> pid;
    QString installer;
    try {
        const std::optional<InstallerCommand> command = installerCommand(*folder);
        if (!command)
            throw std::runtime_error(
                QString(u"No installer (\".msi\" or \"Setup.exe\") in " + *folder).toStdString());
        installer = command->installer;
        const InstallerTrust::Verdict verdict =
            InstallerTrust::check(QDir::toNativeSeparators(installer).toStdWString());
        if (!verdict.trusted) {
            const QString reason = installer + u": " + QString::fromStdString(verdict.reason);
            // The demo service's releases are built on the developer's machine, unsigned.
            if (AppPhase::instance().environment() != Environment::Local)
                throw TovalinException(std::nullopt, S::current().error__installer_untrusted(),
                                       u"Installer refused: " + reason);
            log().info(u"Unsigned installer accepted in the local environment: " + reason);
        }
        // Detached: the installer must outlive the launcher, which it may have to replace.
        pid = DetachedProcess::start(command->program, command->arguments);
        if (!pid)
            throw TovalinException(std::nullopt, S::current().error__installer_could_not_start(),
                                   u"The installer could not be started: " + installer);
    } catch (...) {
        update([](PlatformInfoState& state) { state.installerRunning = false; });
        throw;
    }
    log().info(u"Installer started: " + installer);
    startOwned(followInstaller(*pid));
}

QCoro::Task<void> PlatformInfoStateNotifier::followInstaller(qint64 pid) {
    const auto keep = keepAlive();
    co_await DetachedProcess::waitForEnd(pid);
    log().info(QStringLiteral("The installer has ended."));
    update([](PlatformInfoState& state) { state.installerRunning = false; });
}

std::optional<PlatformInfoStateNotifier::InstallerCommand>
PlatformInfoStateNotifier::installerCommand(const QString& folder) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path.endsWith(u".msi"))
            return InstallerCommand{path,
                                    QStringLiteral("msiexec"),
                                    {QStringLiteral("/i"), QString(path).replace(u'/', u'\\')}};
        if (path.endsWith(u"Setup.exe"))
            return InstallerCommand{path, path, {}};
    }
    return std::nullopt;
}

QString PlatformInfoStateNotifier::releaseDir(const QString& dataDir) {
    return dataDir + QStringLiteral("/tovalin-base");
}

QString PlatformInfoStateNotifier::archivePath(const QString& dataDir) {
    return releaseDir(dataDir) + QStringLiteral("/binary.zip");
}
