#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

// The demo platform service of the tests in this folder, running as a program of its own (started
// by service_fixture.sh, which writes its address into the folder named by
// TOVALIN_TEST_SERVICE_DIR), reached over loopback and driven through its admin endpoints. Calls
// block until the answer is in (at most 30 s) and throw std::runtime_error when it is not a
// success.
class RemoteService {
public:
    RemoteService();

    QString baseUrl() const { return baseUrl_; }
    QString demoEmail() const { return email_; }
    QString demoPassword() const { return password_; }

    // Puts every scenario switch back to what the service started with, forgets the requests
    // received so far, and applies `patch` (the keys of POST /__admin/scenario).
    void resetScenario(const QJsonObject& patch = {});
    void setScenario(const QJsonObject& patch);
    // A valid login token of the account `userId`.
    QString issueToken(int userId);
    // The requests received since the last reset: [{"method", "path", "query", "headers", ...}].
    QJsonArray requests();
    QJsonArray requests(const QString& method, const QString& path);

    // One exchange; the answer's body. Throws unless the status is 2xx.
    QByteArray call(const QByteArray& method, const QString& path, const QByteArray& body = {});

private:
    QString baseUrl_;
    QString email_;
    QString password_;
    QJsonObject startScenario_;
};

namespace TestSupport {
class TemporaryStore;
}

// One test's launcher side, fresh: the service's scenario put back, per-user folders with a
// settings store, the build's assets, English texts and a configuration pointing at `service`. The
// destructor puts every process-wide setting back.
class RemoteTestSession {
public:
    explicit RemoteTestSession(RemoteService& service);
    ~RemoteTestSession();
    RemoteTestSession(const RemoteTestSession&) = delete;
    RemoteTestSession& operator=(const RemoteTestSession&) = delete;

    // The configuration's APP_ENVIRONMENT ("local" to begin with).
    void setEnvironment(const QString& environment);

private:
    QString baseUrl_;
    std::unique_ptr<TestSupport::TemporaryStore> settings_;
};
