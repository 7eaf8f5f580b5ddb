#pragma once

#include "domain/repository/platform_info_repository.h"
#include "view/notifier/state_notifier.h"
#include "view/state/platform_info_state.h"

#include <QCoroTask>
#include <QFuture>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BinaryDownloader;

// The launcher's own update: asks the service once per run whether a newer release is offered,
// downloads and unpacks it into the release folder of the data folder, and starts its installer.
// The launcher does not compare versions itself and does not close for the installer.
class PlatformInfoStateNotifier : public StateNotifier<PlatformInfoState> {
    Q_OBJECT
public:
    // `runningVersion` is the program's version text, e.g. "3.1.02" or "3.1.02+build".
    // `accountLoaded` tells whether the login session holds a loaded account: the service answers
    // nobody else, so until then the holder waits for syncOnce().
    PlatformInfoStateNotifier(std::shared_ptr<PlatformInfoRepository> repository,
                              std::shared_ptr<BinaryDownloader> downloader, QString runningVersion,
                              std::function<bool()> accountLoaded = {});

    // Asks for the release offered to this version (the text up to the first "+").
    QCoro::Task<void> sync();
    // The same, unless the service has already answered in this run: the login session calls it
    // after every reload of its account, and a release published later is seen at the next start.
    // A failed check is logged, not alerted, and made again at the next call.
    QCoro::Task<void> syncOnce();
    // Removes the leftovers of an interrupted download or unpacking of a release (off the UI
    // thread); what cannot be removed now is logged and tried at the next start.
    QCoro::Task<void> removeLeftovers();
    // Downloads the offered release and unpacks it into the release folder. On failure the bar
    // offers the download again, and the failure (PlatformUpdateException) says why.
    QCoro::Task<void> download();
    // Starts the installer of the unpacked release, without waiting for it; `installerRunning`
    // holds from the press until the installer has ended or could not start. Does nothing while
    // an installer started here still runs.
    QCoro::Task<void> launchInstaller();

    // How an installer is started: directly, never through a command interpreter.
    struct InstallerCommand {
        QString installer;
        QString program;
        QStringList arguments;

        bool operator==(const InstallerCommand&) const = default;
    };
    // The first entry of `folder` (by name, files only, not descending) ending with ".msi" or
    // "Setup.exe": an .msi goes to "msiexec /i <path with backslashes>", a set-up program is
    // started itself with no arguments. None when there is neither.
    static std::optional<InstallerCommand> installerCommand(const QString& folder);
    // The release folder inside the data folder `dataDir`, and the archive kept in it.
    static QString releaseDir(const QString& dataDir);
    static QString archivePath(const QString& dataDir);
    // Releases come over https only; plain http is accepted from a loopback host in the local
    // environment (the demo service). Throws TovalinException otherwise.
    static void checkReleaseUrl(const QUrl& url);

protected:
    // Removes what an interrupted release download left, then asks for the news once an account
    // is loaded.
    void start() override;

private:
    QCoro::Task<QString> receiveAndUnpack(QUrl url);
    // The start's removal of release leftovers, on a worker thread; invalid before it starts.
    QFuture<QStringList> leftoversRemoval_;
    QCoro::Task<void> followInstaller(qint64 pid);
    void tick();

    std::shared_ptr<PlatformInfoRepository> repository_;
    std::shared_ptr<BinaryDownloader> downloader_;
    QString runningVersion_;
    std::function<bool()> accountLoaded_;
    bool answered_ = false;
    bool asking_ = false;
    QTimer dots_;
};
