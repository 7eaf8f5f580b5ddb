/*
 * Reads the service's address and a demo login from files in the folder named by
 * TOVALIN_TEST_SERVICE_DIR, then drives the service's admin endpoints with blocking HTTP
 * exchanges. The constructor snapshots the scenario the service started with, and resetScenario
 * lays a patch over that snapshot so each test starts from the same switches. Every exchange goes
 * through call, which throws on a status outside 2xx or after 30 s without an answer.
 * RemoteTestSession resets the scenario and sets up texts and configuration, and its destructor
 * clears that process-wide state again.
 */
#include "remote_service.h"

#include "data/api/api_client.h"
#include "data/app_context.h"
#include "l10n/s.h"
#include "support/dot_env.h"
#include "support/temporary_store.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {
// Only the first line counts, trimmed of its line break and spaces; a missing or unreadable file
// throws instead of giving an empty value.
QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() +
                                 ": is the service fixture running?");
    return QString::fromUtf8(file.readLine()).trimmed();
}

// A body that is not a JSON object, such as an array, invalid text or nothing, gives an empty
// object.
QJsonObject object(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}
} // namespace

RemoteService::RemoteService() {
    const QString folder = qEnvironmentVariable("TOVALIN_TEST_SERVICE_DIR");
    if (folder.isEmpty())
        throw std::runtime_error("TOVALIN_TEST_SERVICE_DIR names no folder");
    baseUrl_ = firstLine(folder + QStringLiteral("/url"));
    const QString login = firstLine(folder + QStringLiteral("/login"));
    email_ = login.section(u' ', 0, 0);
    password_ = login.section(u' ', 1);
    // This must come after baseUrl_ is set, since call builds its URL from it.
    startScenario_ = object(call("GET", QStringLiteral("/__admin/scenario")));
}

QByteArray RemoteService::call(const QByteArray& method, const QString& path,
                               const QByteArray& body) {
    // One manager serves every call of every instance; it is created on first use and never
    // deleted.
    static QNetworkAccessManager* network = new QNetworkAccessManager();
    QNetworkRequest request(QUrl(baseUrl_ + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, method, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Either the reply's finish or the 30 s timer quits the loop. The loop is skipped when the
    // reply has already finished, because its finished signal would not fire again.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // Without an HTTP answer, as after the time-out, the attribute converts to 0, which falls
    // below 200 and throws.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->isFinished() ? reply->readAll() : QByteArray();
    if (status < 200 || status > 299)
        throw std::runtime_error(method.toStdString() + ' ' + path.toStdString() + ": " +
                                 (reply->isFinished()
                                      ? std::to_string(status) + ' ' + answer.toStdString()
                                      : std::string("no answer in 30 s")));
    return answer;
}

void RemoteService::resetScenario(const QJsonObject& patch) {
    // Keys in the patch replace those of the snapshot, and all others keep their starting values:
    // a start of {"a":1,"b":2} with the patch {"b":5} posts {"a":1,"b":5}.
    QJsonObject scenario = startScenario_;
    for (auto it = patch.begin(); it != patch.end(); ++it)
        scenario.insert(it.key(), it.value());
    setScenario(scenario);
    call("DELETE", QStringLiteral("/__admin/requests"));
}

// The patch is posted as given, without merging it with the starting scenario.
void RemoteService::setScenario(const QJsonObject& patch) {
    call("POST", QStringLiteral("/__admin/scenario"), QJsonDocument(patch).toJson());
}

// An answer without "token" gives an empty string.
QString RemoteService::issueToken(int userId) {
    return object(call("POST", QStringLiteral("/__admin/users/%1/token").arg(userId)))
        .value(u"token")
        .toString();
}

QJsonArray RemoteService::requests() {
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/__admin/requests"))).array();
}

// The method and path must match exactly and case-sensitively; the query is not compared.
QJsonArray RemoteService::requests(const QString& method, const QString& path) {
    QJsonArray matching;
    for (const QJsonValue& request : requests()) {
        if (request[u"method"].toString() == method && request[u"path"].toString() == path)
            matching.append(request);
    }
    return matching;
}

RemoteTestSession::RemoteTestSession(RemoteService& service)
    : baseUrl_(service.baseUrl()), settings_(std::make_unique<TestSupport::TemporaryStore>()) {
    // The scenario is put back before anything in the launcher is configured against the service.
    service.resetScenario();
    TestSupport::useBuildAssets();
    S::load(QLocale(QStringLiteral("en")));
    setEnvironment(QStringLiteral("local"));
}

RemoteTestSession::~RemoteTestSession() {
    // Idle keep-alive connections would otherwise outlive the test.
    ApiClient::network().clearConnectionCache();
    AppContext::resetForTesting();
    dotenv().clear();
    S::resetForTesting();
}

// Clearing first keeps keys from an earlier environment from lingering in the configuration.
void RemoteTestSession::setEnvironment(const QString& environment) {
    dotenv().clear();
    dotenv().loadFromString(u"API_BASE_URL=" + baseUrl_ + u"\nAPP_ENVIRONMENT=" + environment +
                            u"\nAPP_LOG_PATH_SEGMENT=Jr2WnPbE9kTuM6qA\n");
}
