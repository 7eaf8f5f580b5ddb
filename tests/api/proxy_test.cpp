// The launcher behind a facility's proxy, with a real Squid started for each test: one package
// download serves every launcher of the facility, a cut transfer resumes through the cache, and
// the proxy's own answers (credentials wanted, refused connection, unknown host) reach the person
// as what they are.

#include "api_test_environment.h"

#include "data/api/api_client.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "data/file_download.h"
#include "data/http_get.h"
#include "data/logger/logger.h"
#include "data/network_proxy.h"
#include "data/proxy_authentication.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/proxy_exception.h"
#include "support/async.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "support/temporary_store.h"
#include "view/notifier/game_list_notifier.h"

#include <QCoroTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int kFacilityAccount = 100;
// A streamed package of 32 MiB: large enough to be cut in the middle.
constexpr qint64 kEnduranceWalk = 26;

const QString kProxyUser = u"staff"_s;
const QString kProxyPassword = u"c0rrect-h0rse"_s;

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A Squid of its own: configuration, cache folder, logs and pid file in a temporary folder,
// listening on a free loopback port, resolving only `platform.test` (to 127.0.0.1). With
// `basicAuth` it wants kProxyUser / kProxyPassword (Basic, checked by Squid's own helper).
class Squid {
public:
    explicit Squid(bool basicAuth) : basicAuth_(basicAuth) {}
    ~Squid() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(20000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Empty when Squid listens; else why not.
    QString start() {
        if (!dir_.isValid())
            return u"no temporary folder"_s;
        port_ = freePort();
        const QString root = dir_.path();
        QString conf;
        conf += u"http_port 127.0.0.1:%1\n"_s.arg(port_);
        conf += u"pid_filename %1/squid.pid\n"_s.arg(root);
        conf += u"cache_dir ufs %1/cache 512 16 256\n"_s.arg(root);
        // Packages are large; a facility's cache keeps them on disk.
        conf += u"maximum_object_size 256 MB\ncache_mem 8 MB\n"_s;
        conf += u"access_log stdio:%1/access.log squid\ncache_log %1/cache.log\n"_s.arg(root);
        conf += u"cache_store_log none\nnetdb_filename none\npinger_enable off\n"_s;
        conf += u"coredump_dir %1\nhosts_file %1/hosts\ndns_nameservers 127.0.0.1\n"_s.arg(root);
        conf += u"shutdown_lifetime 0 seconds\n"_s;
        conf += u"acl local src 127.0.0.1/32\n"_s;
        if (basicAuth_) {
            conf += u"auth_param basic program %1 %2/passwd\n"_s.arg(ncsaHelper(), root);
            conf += u"auth_param basic realm facility\n"_s;
            conf += u"acl staff proxy_auth REQUIRED\nhttp_access allow local staff\n"_s;
        } else {
            conf += u"http_access allow local\n"_s;
        }
        conf += u"http_access deny all\n"_s;
        if (::geteuid() == 0)
            conf += u"cache_effective_user %1\n"_s.arg(user());
        if (!write(u"squid.conf"_s, conf.toUtf8()) ||
            !write(u"hosts"_s, "127.0.0.1 platform.test\n"))
            return u"cannot write the configuration"_s;
        if (basicAuth_) {
            QProcess openssl;
            openssl.start(u"openssl"_s, {u"passwd"_s, u"-apr1"_s, kProxyPassword});
            if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
                return u"openssl passwd failed"_s;
            if (!write(u"passwd"_s, kProxyUser.toUtf8() + ':' + openssl.readAllStandardOutput()))
                return u"cannot write the password file"_s;
        }
        handOver();

        const QString confPath = root + u"/squid.conf"_s;
        QProcess init;
        init.setProcessChannelMode(QProcess::MergedChannels);
        init.start(program(), {u"-N"_s, u"-z"_s, u"-f"_s, confPath});
        if (!init.waitForFinished(60000) || init.exitCode() != 0)
            return u"squid -z failed: "_s + QString::fromLocal8Bit(init.readAll());
        handOver();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program(), {u"-N"_s, u"-f"_s, confPath});
        if (!process_.waitForStarted(10000))
            return u"squid did not start: "_s + process_.errorString();
        // Ready once it accepts connections (a wait for start-up, not a measurement).
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (process_.state() == QProcess::NotRunning)
                break;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(100))
                return {};
            QTest::qWait(100);
        }
        return u"squid does not listen: "_s + QString::fromLocal8Bit(process_.readAll()) +
               cacheLog();
    }

    quint16 port() const { return port_; }
    QString proxyUrl() const { return u"http://127.0.0.1:%1"_s.arg(port_); }

    // The result codes ("TCP_MISS/200", "TCP_HIT/200") of the requests whose URL holds `path`, in
    // order.
    QStringList resultsFor(const QString& path) const {
        QFile file(dir_.path() + u"/access.log"_s);
        QStringList results;
        if (!file.open(QIODevice::ReadOnly))
            return results;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 6 && QString::fromUtf8(fields[6]).contains(path))
                results << QString::fromUtf8(fields[3]);
        }
        return results;
    }

    QString cacheLog() const {
        QFile file(dir_.path() + u"/cache.log"_s);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(2000))
                                              : QString();
    }

private:
    static QString program() {
        const QString found =
            QStandardPaths::findExecutable(u"squid"_s, {u"/usr/sbin"_s, u"/sbin"_s});
        return found.isEmpty() ? u"squid"_s : found;
    }
    static QString ncsaHelper() {
        for (const QString& candidate :
             {u"/usr/lib/squid/basic_ncsa_auth"_s, u"/usr/lib/squid3/basic_ncsa_auth"_s}) {
            if (QFileInfo(candidate).isExecutable())
                return candidate;
        }
        return u"/usr/lib/squid/basic_ncsa_auth"_s;
    }
    // Squid started by root works as this user.
    static QString user() { return ::getpwnam("proxy") ? u"proxy"_s : u"nobody"_s; }

    bool write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.path() + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Started by root, Squid drops to its user, who must reach the folder and its files.
    void handOver() {
        if (::geteuid() != 0)
            return;
        const passwd* account = ::getpwnam(user().toLocal8Bit().constData());
        if (!account)
            return;
        const auto own = [account](const QString& path) {
            [[maybe_unused]] const int result =
                ::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid);
        };
        own(dir_.path());
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            own(it.next());
    }

    bool basicAuth_ = false;
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// One launcher: its own per-user folders (settings store, data folder) and its own catalogue.
struct Launcher {
    TestSupport::TemporaryStore store;
    std::shared_ptr<GameListNotifier> notifier;
    std::shared_ptr<SavedGameBinaryRepositoryImpl> records =
        std::make_shared<SavedGameBinaryRepositoryImpl>();
    UserPtr user;

    std::optional<SavedGameBinary> recordOf(qint64 gameId) const {
        for (const SavedGameBinary& record : notifier->state().savedGameBinaries) {
            if (record.id == gameId)
                return record;
        }
        return std::nullopt;
    }
    ~Launcher() {
        if (notifier)
            notifier->retire();
    }
};
} // namespace

class ProxyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> server_;
    QString publicBase_;
    QList<std::exception_ptr> unhandled_;
    QStringList logged_;

    // The launcher's configuration: the service by the name only the proxy resolves, and the
    // proxy `proxyUrl`.
    void configure(const QString& proxyUrl) {
        ApiTestEnvironment::configure(ApiTestEnvironment::configuration(publicBase_) +
                                      u"HTTP_PROXY_URL="_s + proxyUrl + u'\n');
        NetworkProxy::configure();
    }

    // Starts `squid` and points the launcher at it, logged in to the facility account when
    // `logIn`; what went wrong, else empty.
    QString useSquid(Squid& squid, bool logIn = false) {
        const QString started = squid.start();
        if (!started.isEmpty())
            return started;
        configure(squid.proxyUrl());
        if (logIn)
            TestSupport::runTask(AppContext::setAuth(
                ApiTestEnvironment::login(server_->issueToken(kFacilityAccount))));
        return {};
    }

    std::unique_ptr<Launcher> startLauncher() {
        auto launcher = std::make_unique<Launcher>();
        AppContext::resetForTesting();
        const AuthPtr auth = ApiTestEnvironment::login(server_->issueToken(kFacilityAccount));
        TestSupport::runTask(AppContext::setAuth(auth));
        launcher->user = TestSupport::runTask(UserRepositoryImpl().me());
        GameListHooks hooks;
        hooks.loginState = [user = launcher->user] {
            LoginUserState login;
            login.user = user;
            return login;
        };
        launcher->notifier = makeGameListNotifier(
            std::move(hooks), std::make_shared<BookmarkRepositoryImpl>(), launcher->records);
        return launcher;
    }

    // Downloads the game and waits for the end of its installation (or failure).
    static void install(Launcher& launcher, qint64 gameId) {
        QTRY_VERIFY_WITH_TIMEOUT(!launcher.notifier->state().games.isEmpty(), 20000);
        QSignalSpy ended(launcher.notifier.get(), &GameListNotifier::downloadEnded);
        Async::startDetached(launcher.notifier->downloadBinary(gameId));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
    }

    QString packagePath(qint64 gameId) const {
        return u"/packages/%1/%2.zip"_s.arg(gameId).arg(server_->gameVersion(int(gameId)));
    }

    // The installed game is whole: its payload has every byte and its program runs.
    static void verifyWholeGame(const Launcher& launcher, qint64 gameId, qint64 payloadBytes) {
        const std::optional<SavedGameBinary> record = launcher.recordOf(gameId);
        QVERIFY(record);
        QDirIterator payloads(record->binaryPath, {u"payload.bin"_s}, QDir::Files,
                              QDirIterator::Subdirectories);
        QVERIFY(payloads.hasNext());
        QCOMPARE(QFileInfo(payloads.next()).size(), payloadBytes);
        const std::optional<QString> program = record->exeFile();
        QVERIFY(program);
        QProcess game;
        game.start(*program, {u"path="_s, u"tkn=x"_s});
        QVERIFY(game.waitForFinished(10000));
        QCOMPARE(game.exitCode(), 0);
    }

    qint64 payloadBytes(qint64 gameId) const {
        return server_->seed().game(int(gameId))->packageSize;
    }

private slots:
    void initTestCase() { TestSupport::useBuildAssets(); }

    void init() {
        server_ = std::make_unique<DevServer>();
        const QString base = server_->start();
        publicBase_ = u"http://platform.test:%1"_s.arg(server_->port());
        server_->setPublicBaseUrl(publicBase_);
        QVERIFY(base.endsWith(QString::number(server_->port())));
        unhandled_.clear();
        logged_.clear();
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
        for (Logger* logger : {&log(), &apiOutput()}) {
            logger->setFilter([](Logger::Level) { return true; });
            logger->setOutput([this](Logger::Level, const QString& text) { logged_ << text; });
        }
        FileDownload::setRetryPauseForTesting(std::chrono::milliseconds(50));
        ProxyAuthentication::resetForTesting();
    }

    void cleanup() {
        ApiClient::network().clearConnectionCache();
        server_.reset();
        dotenv().clear();
        NetworkProxy::configure();
        ProxyAuthentication::resetForTesting();
        FileDownload::setRetryPauseForTesting(std::nullopt);
        Async::setFailureHandler({});
        AppContext::resetForTesting();
        resetLoggers();
        // No secret in clear in anything logged.
        QVERIFY(!logged_.join(u'\n').contains(kProxyPassword));
    }

    // Two launchers with homes of their own download the same package through the facility's
    // cache: the service sends the body once, the second comes from the cache.
    void oneDownloadServesTheFacility() {
        Squid squid(false);
        const QString failure = useSquid(squid);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        for (int home = 0; home < 2; ++home) {
            auto launcher = startLauncher();
            install(*launcher, kEnduranceWalk);
            verifyWholeGame(*launcher, kEnduranceWalk, payloadBytes(kEnduranceWalk));
            ApiClient::network().clearConnectionCache();
        }
        QVERIFY(unhandled_.isEmpty());

        const QString path = packagePath(kEnduranceWalk);
        const auto served = server_->requests(u"GET"_s, path);
        QCOMPARE(served.size(), 1);
        // Nothing in the request keeps a shared cache from answering it for every PC.
        const RecordedRequest& get = served.first();
        QVERIFY(!get.hasHeader("Authorization"));
        QVERIFY(!get.hasHeader("Cookie"));
        QVERIFY(!get.hasHeader("Range"));
        QVERIFY(!get.header("Cache-Control").contains("no-cache"));
        QVERIFY(!get.header("Cache-Control").contains("no-store"));
        QVERIFY(!get.hasHeader("Pragma"));
        // Squid saw both, and answered the second from its cache. It writes a line once a
        // transaction has ended, which may be a moment after the client has its answer.
        QTRY_COMPARE(squid.resultsFor(path).size(), 2);
        const QStringList results = squid.resultsFor(path);
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0], u"TCP_MISS/200"_s);
        QVERIFY2(results[1].contains(u"HIT/200"_s), qPrintable(results[1]));
        // The API went through the proxy as well, and none of it was taken from the cache.
        QTRY_VERIFY(!squid.resultsFor(u"/v1/users/me"_s).isEmpty());
        for (const QString& result : squid.resultsFor(u"/v1/"_s))
            QVERIFY2(!result.contains(u"HIT"_s), qPrintable(result));
    }

    // A transfer cut in the middle resumes through the cache with the rest of the file only, and
    // the game is whole; the next launcher's download is whole too.
    void cutTransferResumesThroughTheCache() {
        Squid squid(false);
        const QString failure = useSquid(squid);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const qint64 cutAfter = 5'000'000;
        DevScenario scenario = server_->scenario();
        scenario.dropDownload = DevScenario::DropDownload{cutAfter, true};
        server_->setScenario(scenario);

        for (int home = 0; home < 2; ++home) {
            auto launcher = startLauncher();
            install(*launcher, kEnduranceWalk);
            verifyWholeGame(*launcher, kEnduranceWalk, payloadBytes(kEnduranceWalk));
            ApiClient::network().clearConnectionCache();
        }
        QVERIFY(unhandled_.isEmpty());
        QVERIFY(!server_->scenario().dropDownload);

        const QString path = packagePath(kEnduranceWalk);
        const auto served = server_->requests(u"GET"_s, path);
        QVERIFY(served.size() >= 2);
        // The first answer was cut; the next asked for the rest of that very file.
        const RecordedRequest& resumed = served[1];
        const QByteArray range = resumed.header("Range");
        QVERIFY2(range.startsWith("bytes="), range.constData());
        const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
        QVERIFY2(from > 0 && from <= cutAfter, range.constData());
        QVERIFY(!resumed.header("If-Range").isEmpty());
        QTRY_VERIFY(squid.resultsFor(path).size() >= 3);
        const QStringList results = squid.resultsFor(path);
        QCOMPARE(results[1], u"TCP_MISS/206"_s);
    }

    // Without HTTP_PROXY_URL the system's settings decide: here http_proxy, and no_proxy for the
    // hosts reached directly.
    void systemSettingsAreFollowed_data() {
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<bool>("throughSquid");
        QTest::newRow("http_proxy") << QByteArray() << true;
        QTest::newRow("http_proxy, the service in no_proxy")
            << QByteArray("localhost,platform.test") << false;
    }

    void systemSettingsAreFollowed() {
        QFETCH(QByteArray, noProxy);
        QFETCH(bool, throughSquid);
        Squid squid(false);
        const QString started = squid.start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const QByteArray oldProxy = qgetenv("http_proxy");
        const QByteArray oldNoProxy = qgetenv("no_proxy");
        qputenv("http_proxy", squid.proxyUrl().toUtf8());
        qputenv("no_proxy", noProxy);
        configure(QString());
        TestSupport::TemporaryStore store;
        TestSupport::runTask(
            AppContext::setAuth(ApiTestEnvironment::login(server_->issueToken(kFacilityAccount))));
        QString failure;
        try {
            TestSupport::runTask(UserRepositoryImpl().me(), 30000);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        qputenv("http_proxy", oldProxy);
        qputenv("no_proxy", oldNoProxy);
        // Only Squid knows the name: reached directly, it is not found, and that is no proxy's
        // failure.
        QCOMPARE(failure.isEmpty(), throughSquid);
        QVERIFY2(!failure.contains(u"proxy"_s), qPrintable(failure));
        // Squid writes its line once the transaction has ended, a moment after the answer.
        if (throughSquid)
            QTRY_VERIFY(!squid.resultsFor(u"/v1/users/me"_s).isEmpty());
        else
            QVERIFY(squid.resultsFor(u"/v1/users/me"_s).isEmpty());
        ApiClient::network().clearConnectionCache();
    }

    // What the proxy answers, and what the person sees of it: asked for credentials (at most
    // three times per request), or told that the proxy failed, naming it.
    void proxyAnswers_data() {
        QTest::addColumn<QString>("proxy");       // "squid": Squid wanting credentials
        QTest::addColumn<QStringList>("answers"); // "user:password"; "" declines
        QTest::addColumn<int>("asks");
        QTest::addColumn<QString>("outcome"); // "ok", "credentials refused", "proxy failed"
        QTest::addColumn<QString>("named");   // the proxy host the failure names

        const QString right = kProxyUser + u':' + kProxyPassword;
        QTest::newRow("407, then the right credentials")
            << u"squid"_s << QStringList{right} << 1 << u"ok"_s << QString();
        QTest::newRow("407, a wrong answer, then the right one")
            << u"squid"_s << QStringList{kProxyUser + u":wrong"_s, right} << 2 << u"ok"_s
            << QString();
        QTest::newRow("407 three times: given up, the fourth answer never asked for")
            << u"squid"_s << QStringList{u"a:1"_s, kProxyUser + u":2"_s, u"c:3"_s, right} << 3
            << u"credentials refused"_s << u"127.0.0.1"_s;
        QTest::newRow("407, declined") << u"squid"_s << QStringList{QString(), right} << 1
                                       << u"credentials refused"_s << u"127.0.0.1"_s;
        QTest::newRow("proxy down") << u"http://127.0.0.1:%1"_s.arg(freePort()) << QStringList{}
                                    << 0 << u"proxy failed"_s << u"127.0.0.1"_s;
        QTest::newRow("unknown proxy host")
            << u"http://proxy.host-that-does-not-exist.invalid:3128"_s << QStringList{} << 0
            << u"proxy failed"_s << u"proxy.host-that-does-not-exist.invalid"_s;
    }

    void proxyAnswers() {
        QFETCH(QString, proxy);
        QFETCH(QStringList, answers);
        QFETCH(int, asks);
        QFETCH(QString, outcome);
        QFETCH(QString, named);

        std::unique_ptr<Squid> squid;
        if (proxy == u"squid") {
            squid = std::make_unique<Squid>(true);
            const QString started = squid->start();
            QVERIFY2(started.isEmpty(), qPrintable(started));
            proxy = squid->proxyUrl();
        }
        configure(proxy);
        TestSupport::TemporaryStore store;
        TestSupport::runTask(
            AppContext::setAuth(ApiTestEnvironment::login(server_->issueToken(kFacilityAccount))));

        QStringList asked;
        ProxyAuthentication::setAsker([&asked, answers](QString host, QString)
                                          -> QCoro::Task<std::optional<ProxyCredentials>> {
            const QString answer = answers.value(asked.size());
            asked << host;
            if (answer.isEmpty())
                co_return std::nullopt;
            co_return ProxyCredentials{answer.section(u':', 0, 0), answer.section(u':', 1), false};
        });

        // An API request; a package download after it, which finds the accepted credentials, or
        // fails at once without asking again (the person just declined or gave up); and the API
        // request again after a person's Retry, which may ask again.
        for (const QString& request : {u"api"_s, u"download"_s, u"retry"_s}) {
            asked.clear();
            if (request == u"retry")
                ProxyAuthentication::resumeAsking();
            QString result;
            QString host;
            try {
                if (request != u"download") {
                    TestSupport::runTask(UserRepositoryImpl().me(), 30000);
                } else {
                    HttpGetRequest get;
                    get.url = QUrl(publicBase_ + packagePath(2));
                    const QByteArray body =
                        TestSupport::runTask(HttpGet::fetch(ApiClient::network(), get), 30000);
                    QVERIFY(body.startsWith("PK"));
                }
                result = u"ok"_s;
            } catch (const ProxyException& failure) {
                result =
                    failure.credentialsRefused() ? u"credentials refused"_s : u"proxy failed"_s;
                host = failure.proxyHost();
                // Nothing else to try: a download does not try a refusal again.
                QCOMPARE(failure.isRefusal(), failure.credentialsRefused());
            } catch (const std::exception& failure) {
                result = QString::fromUtf8(failure.what());
            }
            QCOMPARE(result, outcome);
            QCOMPARE(host, named);
            const bool asksAgain = request == u"api" || (request == u"retry" && outcome != u"ok");
            QCOMPARE(asked.size(), asksAgain ? asks : 0);
            for (const QString& askedHost : std::as_const(asked))
                QCOMPARE(askedHost, u"127.0.0.1"_s);
        }
        // Not to be remembered: nothing stored.
        QCOMPARE(TestSupport::runTask(
                     AppStorage::read(ProxyAuthentication::storageKey(QUrl(proxy).host()))),
                 std::optional<QString>());
        ApiClient::network().clearConnectionCache();
    }

    // Requests refused at the same moment share one question to the person.
    void concurrentRequestsShareOneQuestion() {
        TestSupport::TemporaryStore store;
        Squid squid(true);
        const QString failure = useSquid(squid, true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        int asks = 0;
        ProxyAuthentication::setAsker(
            [&asks](QString, QString) -> QCoro::Task<std::optional<ProxyCredentials>> {
                ++asks;
                // A person takes a moment: the other requests meet the open question.
                co_await QCoro::sleepFor(std::chrono::milliseconds(300));
                co_return ProxyCredentials{kProxyUser, kProxyPassword, false};
            });
        auto done = std::make_shared<int>(0);
        const auto request = [](std::shared_ptr<int> done) -> QCoro::Task<void> {
            co_await UserRepositoryImpl().me();
            ++*done;
        };
        for (int i = 0; i < 3; ++i)
            Async::startDetached(request(done));
        QTRY_COMPARE_WITH_TIMEOUT(*done + int(unhandled_.size()), 3, 30000);
        QVERIFY(unhandled_.isEmpty());
        QCOMPARE(asks, 1);
        ApiClient::network().clearConnectionCache();
    }

    // Credentials to be remembered are stored encrypted once the proxy took them, and a later
    // start uses them without asking; credentials the proxy refuses are never stored.
    void rememberedCredentialsServeTheNextStart() {
        TestSupport::TemporaryStore store;
        Squid squid(true);
        const QString failure = useSquid(squid, true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        int asks = 0;
        const auto answerWith = [&asks](QStringList answers) {
            ProxyAuthentication::setAsker(
                [&asks, answers](QString, QString) -> QCoro::Task<std::optional<ProxyCredentials>> {
                    const QString answer = answers.value(asks++);
                    co_return ProxyCredentials{answer.section(u':', 0, 0), answer.section(u':', 1),
                                               true};
                });
        };
        const QString key = ProxyAuthentication::storageKey(u"127.0.0.1"_s);

        answerWith({kProxyUser + u":wrong"_s, kProxyUser + u':' + kProxyPassword});
        TestSupport::runTask(UserRepositoryImpl().me(), 30000);
        QCOMPARE(asks, 2);
        QTRY_VERIFY(TestSupport::runTask(AppStorage::read(key)).has_value());
        const QString stored = *TestSupport::runTask(AppStorage::read(key));
        QVERIFY(stored.contains(kProxyPassword));
        QVERIFY(!stored.contains(u"wrong"_s));
        // The store file holds it encrypted only.
        QFile file(store.storePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        QVERIFY(!onDisk.contains(kProxyPassword.toUtf8()));
        QVERIFY(!onDisk.contains(kProxyUser.toUtf8()));

        // A new start: nothing in memory (nor in the transport's own cache), nobody to ask.
        ProxyAuthentication::resetForTesting();
        ApiClient::network().clearAccessCache();
        asks = 0;
        answerWith({});
        ProxyAuthentication::setAsker({});
        TestSupport::runTask(UserRepositoryImpl().me(), 30000);
        QCOMPARE(asks, 0);
        ApiClient::network().clearConnectionCache();
    }
};

QTEST_GUILESS_MAIN(ProxyTest)
#include "proxy_test.moc"
