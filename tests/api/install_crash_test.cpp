// Updates killed at each rename they make (the archive's, the two of the swap, the settings
// store's commit of the record): whatever the moment, the next start ends with an installed game's
// folder and its record telling the same version, old or new, and with the launcher's release
// folder the old release or the whole new one, and nothing left beside either. The update runs in
// a child process (this program, started again in its child mode) with a preloaded library that
// kills it just before its N-th rename.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/app_storage.h"
#include "data/binary_downloader.h"
#include "data/encrypted_store.h"
#include "data/installation_marker.h"
#include "data/key_file_key_provider.h"
#include "data/package_unpacker.h"
#include "data/repository/app_log_repository_impl.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/game_repository_impl.h"
#include "data/repository/move_repository_impl.h"
#include "data/repository/platform_info_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "data/repository/sensor_repository_impl.h"
#include "support/app_paths.h"
#include "support/async.h"
#include "support/copy_directory.h"
#include "support/files_under.h"
#include "support/task_runner.h"
#include "support/user_folders.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/platform_info_state_notifier.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int kFacilityAccount = 100;
constexpr qint64 kBalloonPop = 2;
const QString kOlderOnly = u"older-only.txt"_s;

// The settings store of the per-user folders under `root`, as a fresh start opens it.
void openStore(const QString& root) {
    AppStorage::setStore(std::make_shared<EncryptedStore>(
        root + u"/data/settings.store"_s,
        std::make_shared<KeyFileKeyProvider>(root + u"/config/settings.key"_s)));
}

std::shared_ptr<PlatformInfoStateNotifier> makeReleaseNotifier() {
    return StateNotifierBase::make<PlatformInfoStateNotifier>(
        std::make_shared<PlatformInfoRepositoryImpl>(),
        std::make_shared<BinaryDownloader>(ApiClient::network()), u"3.1.02"_s, [] { return true; });
}

// The child: the launcher's holders in the per-user folders of the parent, against the parent's
// demo service, updating one game (TOVALIN_INSTALL_CHILD_GAME) or downloading the release offered
// (TOVALIN_INSTALL_CHILD_GAME=release). Ends with 0 once the update has ended.
int runChild(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString root = qEnvironmentVariable("HOME");
    QCoreApplication::setOrganizationName(u"Tovalin"_s);
    QCoreApplication::setApplicationName(u"tovalin_base"_s);
    AppPaths::setUserRootForTesting(root);
    TestSupport::useBuildAssets();
    openStore(root);
    ApiTestEnvironment::configure(
        ApiTestEnvironment::configuration(qEnvironmentVariable("TOVALIN_INSTALL_CHILD_URL")));
    int status = 2;
    Async::setFailureHandler([&app, &status](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The update failed: %s\n", e.what());
        }
        status = 3;
        app.exit(3);
    });
    std::shared_ptr<StateNotifierBase> holder;
    bool started = false;
    if (qEnvironmentVariable("TOVALIN_INSTALL_CHILD_GAME") == u"release") {
        const std::shared_ptr<PlatformInfoStateNotifier> release = makeReleaseNotifier();
        holder = release;
        PlatformInfoStateNotifier* notifier = release.get();
        QObject::connect(notifier, &StateNotifierBase::changed, &app, [&, notifier] {
            const PlatformInfoState& state = notifier->state();
            if (state.updateStatus == PlatformInfoUpdateStatus::DOWNLOADED) {
                status = 0;
                app.exit(0);
            } else if (!started && state.latest) {
                started = true;
                Async::startDetached(notifier->download());
            }
        });
    } else {
        const qint64 gameId = qEnvironmentVariableIntValue("TOVALIN_INSTALL_CHILD_GAME");
        const std::shared_ptr<GameListNotifier> games = makeGameListNotifier();
        holder = games;
        QObject::connect(games.get(), &GameListNotifier::downloadEnded, &app, [&app, &status] {
            status = 0;
            app.exit(0);
        });
        GameListNotifier* notifier = games.get();
        QObject::connect(notifier, &StateNotifierBase::changed, &app, [&, notifier, gameId] {
            if (started || notifier->state().games.isEmpty())
                return;
            started = true;
            Async::startDetached(notifier->downloadBinary(gameId));
        });
    }
    QTimer::singleShot(60000, &app, [&app] { app.exit(4); });
    app.exec();
    holder->retire();
    return status;
}
} // namespace

class InstallCrashTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    QString root_;

    QString folder() { return TestSupport::runTask(GameListNotifier::documentDir()); }
    QString target() { return GameListNotifier::installationPath(folder(), kBalloonPop); }

    // What a start finds after the crash: its record of the game (none when it has none).
    std::optional<SavedGameBinary> startAgain() {
        openStore(root_);
        // The start's own reconciliation ends with a call for the launch queue.
        int reconciled = 0;
        GameListHooks hooks;
        hooks.syncLaunchQueue = [&reconciled] { ++reconciled; };
        const std::shared_ptr<GameListNotifier> notifier = makeGameListNotifier(std::move(hooks));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reconciled > 0, 20000); }();
        // One more must find nothing left to do.
        TestSupport::runTask(notifier->sync());
        std::optional<SavedGameBinary> record;
        for (const SavedGameBinary& saved : notifier->state().savedGameBinaries) {
            if (saved.id == kBalloonPop)
                record = saved;
        }
        notifier->retire();
        return record;
    }

    static bool touch(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

    // The update's files and folders beside the folder `name` in the data folder.
    QStringList besideOf(const QString& name) {
        return QDir(folder()).entryList({name + u".*"_s}, QDir::Files | QDir::Dirs |
                                                              QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QString store() const { return root_ + u"/data/settings.store"_s; }
    QString snapshotDir() const { return root_ + u"/snapshot"_s; }

    // Keeps the folder `path` (named `name`) and the settings store as they are now.
    void snapshot(const QString& path, const QString& name) {
        TestSupport::copyDirectory(path, snapshotDir() + u'/' + name);
        QFile::copy(store(), snapshotDir() + u"/settings.store"_s);
    }

    // Puts back what snapshot() kept, with nothing of the folder's update beside it.
    void restore(const QString& path, const QString& name) {
        AppStorage::setStore(nullptr);
        const QStringList update = QStringList{name} + besideOf(name);
        for (const QString& entry : update) {
            const QString at = folder() + u'/' + entry;
            if (QFileInfo(at).isDir())
                QDir(at).removeRecursively();
            else
                QFile::remove(at);
        }
        TestSupport::copyDirectory(snapshotDir() + u'/' + name, path);
        QFile::remove(store());
        QFile::copy(snapshotDir() + u"/settings.store"_s, store());
    }

    // Runs the child updating `what` once killed before its first rename, then before its second,
    // and so on until it runs through; after each, `reset` has put back the state before the
    // update and `check` returns what the next start found ("old", "new", or what is wrong).
    // Fails at the first run whose outcome is neither; returns the outcomes in order.
    QStringList killAtEachRename(const QString& what, const std::function<void()>& reset,
                                 const std::function<QString(const QByteArray&)>& check) {
        const QString log = root_ + u"/renames.log"_s;
        QStringList outcomes;
        for (int rename = 1; rename <= 60; ++rename) {
            reset();
            QFile::remove(log);
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"TOVALIN_INSTALL_CHILD_GAME"_s, what);
            environment.insert(u"TOVALIN_INSTALL_CHILD_URL"_s, env_->baseUrl());
            environment.insert(u"LD_PRELOAD"_s, QStringLiteral(TOVALIN_KILL_AT_COMMIT));
            environment.insert(u"TOVALIN_KILL_AT_RENAME_UNDER"_s, root_);
            environment.insert(u"TOVALIN_KILL_AT_RENAME_NUMBER"_s, QString::number(rename));
            environment.insert(u"TOVALIN_KILL_AT_RENAME_LOG"_s, log);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            if (!child.waitForFinished(90000)) {
                QTest::qFail("the child did not end", __FILE__, __LINE__);
                return outcomes;
            }
            const bool ranThrough = child.exitStatus() == QProcess::NormalExit;
            if (ranThrough && child.exitCode() != 0) {
                QTest::qFail(
                    qPrintable(u"the child ended with "_s + QString::number(child.exitCode())),
                    __FILE__, __LINE__);
                return outcomes;
            }
            QFile renames(log);
            renames.open(QIODevice::ReadOnly);
            const QString last = QString::fromUtf8(renames.readAll()).trimmed().section(u'\n', -1);
            const QByteArray where =
                (ranThrough ? u"not killed"_s : u"killed before rename "_s + last).toUtf8();
            const QString outcome = check(where);
            outcomes << outcome;
            if (outcome != u"old" && outcome != u"new") {
                QTest::qFail(QByteArray(where + ": " + outcome.toUtf8()).constData(), __FILE__,
                             __LINE__);
                return outcomes;
            }
            if (ranThrough)
                return outcomes;
        }
        QTest::qFail("the child never ran through", __FILE__, __LINE__);
        return outcomes;
    }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        env_->storeLogin(kFacilityAccount);
        root_ = qEnvironmentVariable("HOME");
        Async::setFailureHandler([](std::exception_ptr) { QFAIL("an unhandled failure"); });
    }

    void cleanup() { env_.reset(); }

    // The game installed, then made an older version (its record, its marker and a file of its
    // own, so that the folder tells which version it holds) and updated, killed at each rename.
    void gameUpdateKilledAtEachRename() {
        {
            const std::shared_ptr<GameListNotifier> notifier = makeGameListNotifier();
            QTRY_VERIFY(!notifier->state().games.isEmpty());
            QSignalSpy ended(notifier.get(), &GameListNotifier::downloadEnded);
            Async::startDetached(notifier->downloadBinary(kBalloonPop));
            QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 20000);
            notifier->retire();
        }
        const SavedGameBinary older{kBalloonPop, Version::parse(u"0.0.1"_s), target()};
        TestSupport::runTask(SavedGameBinaryRepositoryImpl().save(older));
        InstallationMarker::write(older);
        QVERIFY(touch(target() + u'/' + kOlderOnly));
        for (const QString& name : QDir(folder()).entryList({u"2-game.zip*"_s}, QDir::Files))
            QVERIFY(QFile::remove(folder() + u'/' + name));
        snapshot(target(), u"2-game"_s);

        const QStringList outcomes = killAtEachRename(
            QString::number(kBalloonPop), [&] { restore(target(), u"2-game"_s); },
            [&](const QByteArray&) -> QString {
                const std::optional<SavedGameBinary> record = startAgain();
                const std::optional<SavedGameBinary> marked = InstallationMarker::read(target());
                if (!record || !marked || !(marked->version == record->version) ||
                    !record->exeFile())
                    return u"record and folder disagree"_s;
                const bool old = record->version == older.version;
                if (QFile::exists(target() + u'/' + kOlderOnly) != old)
                    return u"the folder holds another version than the record"_s;
                // Nothing of the update is left but its archive.
                const QStringList beside = besideOf(u"2-game"_s);
                if (!beside.isEmpty() && beside != QStringList{u"2-game.zip"_s})
                    return u"left beside: "_s + beside.join(u", "_s);
                return old ? u"old"_s : u"new"_s;
            });
        QVERIFY2(outcomes.first() == u"old" && outcomes.last() == u"new",
                 qPrintable(outcomes.join(u' ')));
        QVERIFY2(QSet<QString>(outcomes.cbegin(), outcomes.cend()) ==
                     (QSet<QString>{u"old"_s, u"new"_s}),
                 qPrintable(outcomes.join(u' ')));
    }

    // An earlier release unpacked (a file of its own tells it), and the release offered downloaded
    // over it, killed at each rename: the release folder is the old one or the whole new one.
    void releaseDownloadKilledAtEachRename() {
        const QString release = PlatformInfoStateNotifier::releaseDir(folder());
        const QString name = QFileInfo(release).fileName();
        QVERIFY(QDir().mkpath(release));
        QVERIFY(touch(release + u'/' + kOlderOnly));
        snapshot(release, name);

        QStringList complete;
        const QStringList outcomes = killAtEachRename(
            u"release"_s, [&] { restore(release, name); },
            [&](const QByteArray&) -> QString {
                AppStorage::setStore(nullptr);
                openStore(root_);
                // The start removes what the update left, off the window's thread.
                const std::shared_ptr<PlatformInfoStateNotifier> notifier = makeReleaseNotifier();
                [[maybe_unused]] const bool cleared =
                    QTest::qWaitFor([&] { return besideOf(name).isEmpty(); }, 10000);
                notifier->retire();
                const QStringList beside = besideOf(name);
                if (!beside.isEmpty())
                    return u"left beside: "_s + beside.join(u", "_s);
                // The release's archive, moved in last, is a copy kept for later: not part of it.
                QStringList files = TestSupport::filesUnder(release);
                files.removeAll(
                    QFileInfo(PlatformInfoStateNotifier::archivePath(folder())).fileName());
                if (files == QStringList{kOlderOnly})
                    return u"old"_s;
                if (files.contains(kOlderOnly))
                    return u"old and new mixed: "_s + files.join(u", "_s);
                // A new release is whole: the same files every time it survives.
                if (complete.isEmpty())
                    complete = files;
                return files == complete ? u"new"_s : u"part of the new: "_s + files.join(u", "_s);
            });
        QVERIFY2(outcomes.last() == u"new", qPrintable(outcomes.join(u' ')));
        QVERIFY2(QSet<QString>(outcomes.cbegin(), outcomes.cend()) ==
                     (QSet<QString>{u"old"_s, u"new"_s}),
                 qPrintable(outcomes.join(u' ')));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("TOVALIN_INSTALL_CHILD_GAME"))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    InstallCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "install_crash_test.moc"
