/*
 * Keeps this run's proxy credentials per proxy host and coordinates how requests refused by a
 * proxy get new ones. attach fills each authentication challenge from that table. A refused
 * request then calls renew, through Attempts::refused, which first reads the credentials stored
 * for the host and then asks the person through the asker. Every change of credentials raises a
 * shared generation, so requests sent with older ones retry. Each host has at most one pending
 * store read or question; later refusals await its promise and then look at the entry again. Once
 * a request gets through, accepted stores the credentials the person chose to remember.
 */
#include "data/proxy_authentication.h"

#include "data/app_storage.h"
#include "data/logger/logger.h"
#include "support/async.h"

#include <QAuthenticator>
#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <memory>

namespace {
// The entry of one proxy host. user and password are what attach hands out; they stay empty until
// the store or the person supplies them.
struct HostCredentials {
    QString user;
    QString password;
    // Set before the first store read, so the store is read at most once per host in a run, until
    // resetForTesting.
    bool storeLookedAt = false;
    // Stored once the proxy takes them.
    bool rememberWhenAccepted = false;
    // Nobody is asked before this ends (after a decline or a request that gave up).
    std::optional<QDeadlineTimer> quietUntil;
    // Set while a store read or a question is under way; other renewals for the host await its
    // future instead of starting their own.
    std::shared_ptr<QPromise<void>> question;
};

struct State {
    QHash<QString, HostCredentials> hosts;
    // Counts every change of the credentials of any proxy.
    quint64 generation = 0;
    ProxyAuthentication::Asker asker;
};

State& state() {
    static State instance;
    return instance;
}

// Lowercased, so "Proxy" and "proxy" share one entry and one storage key.
QString hostKey(const QString& host) {
    return host.toLower();
}

// Yields the stored pair. It yields nullopt when the store fails, holds nothing, or holds anything
// but a JSON object with string "user" and "password".
QCoro::Task<std::optional<std::pair<QString, QString>>> readStored(QString host) {
    std::optional<QString> stored;
    try {
        stored = co_await AppStorage::read(ProxyAuthentication::storageKey(host));
    } catch (...) {
        // Without the store the person is asked; the reason is not the proxy's business.
        co_return std::nullopt;
    }
    if (!stored)
        co_return std::nullopt;
    // Parsing without exceptions turns bad text into a discarded value, which then fails the
    // is_object check.
    const auto json = nlohmann::json::parse(stored->toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("user") || !json.contains("password") ||
        !json["user"].is_string() || !json["password"].is_string())
        co_return std::nullopt;
    co_return std::make_pair(QString::fromStdString(json["user"].get<std::string>()),
                             QString::fromStdString(json["password"].get<std::string>()));
}
} // namespace

void ProxyAuthentication::setAsker(Asker asker) {
    state().asker = std::move(asker);
}

void ProxyAuthentication::attach(QNetworkAccessManager& network) {
    QObject::connect(&network, &QNetworkAccessManager::proxyAuthenticationRequired, &network,
                     [](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                         const auto found = state().hosts.constFind(hostKey(proxy.hostName()));
                         // With no known user the authenticator stays untouched, so the request
                         // fails and its caller can renew.
                         if (found == state().hosts.cend() || found->user.isEmpty())
                             return;
                         // The same credentials given again after a refusal end the request
                         // with ProxyAuthenticationRequiredError, which renew() answers.
                         authenticator->setUser(found->user);
                         authenticator->setPassword(found->password);
                     });
}

quint64 ProxyAuthentication::generation() {
    return state().generation;
}

// Returns Retry when newer credentials than the request's exist, Asked when the person just gave
// new ones, and GiveUp otherwise.
QCoro::Task<ProxyAuthentication::Renewal> ProxyAuthentication::renew(QString proxyHost,
                                                                     quint64 sentAt, bool mayAsk) {
    const QString key = hostKey(proxyHost);
    for (;;) {
        // Example: a request sent at generation 3, when another renewal has since raised it to 4,
        // retries with the newer credentials.
        if (state().generation != sentAt)
            co_return Renewal::Retry;
        HostCredentials& entry = state().hosts[key];
        if (const auto question = entry.question) {
            co_await question->future();
            // New credentials, or none: the store held none, or the person declined, which
            // quiets the asking, so that every request that waited fails with that answer.
            continue;
        }
        if (!entry.storeLookedAt) {
            entry.storeLookedAt = true;
            auto question = std::make_shared<QPromise<void>>();
            question->start();
            entry.question = question;
            const auto stored = co_await readStored(proxyHost);
            // Looked up again after the await, since the hash may have changed while suspended and
            // `entry` may no longer be valid.
            HostCredentials& after = state().hosts[key];
            after.question.reset();
            question->finish();
            // Stored credentials equal to the ones just refused don't count; the loop then goes on
            // to the quiet check and the question.
            if (stored && (stored->first != after.user || stored->second != after.password)) {
                after.user = stored->first;
                after.password = stored->second;
                ++state().generation;
                co_return Renewal::Retry;
            }
            continue;
        }
        if (entry.quietUntil && !entry.quietUntil->hasExpired())
            co_return Renewal::GiveUp;
        // With no asker there is no asking to quiet. With an asker, a request that may not ask
        // still starts a quiet period.
        if (!mayAsk || !state().asker) {
            if (state().asker)
                entry.quietUntil = QDeadlineTimer(kQuietAfterRefusalMs);
            co_return Renewal::GiveUp;
        }
        auto question = std::make_shared<QPromise<void>>();
        question->start();
        entry.question = question;
        const QString previousUser = entry.user;
        std::optional<ProxyCredentials> answer;
        try {
            auto asked = state().asker(proxyHost, previousUser);
            answer = co_await std::move(asked);
        } catch (...) {
            state().hosts[key].question.reset();
            question->finish();
            throw;
        }
        HostCredentials& after = state().hosts[key];
        after.question.reset();
        if (answer) {
            after.user = answer->user;
            after.password = answer->password;
            after.rememberWhenAccepted = answer->remember;
            ++state().generation;
        }
        // Set before finish(), so that the waiters woken next find the quiet period and give up.
        if (!answer)
            after.quietUntil = QDeadlineTimer(kQuietAfterRefusalMs);
        question->finish();
        if (!answer)
            co_return Renewal::GiveUp;
        if (!answer->remember) {
            // Not to be remembered: credentials stored earlier for this proxy go.
            try {
                co_await AppStorage::write(storageKey(proxyHost), std::nullopt);
            } catch (...) {
                Async::reportFailure(std::current_exception());
            }
        }
        co_return Renewal::Asked;
    }
}

QCoro::Task<void> ProxyAuthentication::accepted(QString proxyHost, quint64 generation) {
    const QString key = hostKey(proxyHost);
    const auto found = state().hosts.find(key);
    // A changed generation means the request got through with credentials other than the current
    // ones, so nothing is stored.
    if (found == state().hosts.end() || state().generation != generation ||
        !found->rememberWhenAccepted || found->user.isEmpty())
        co_return;
    // Cleared before the write, so a second acceptance at the same generation writes nothing.
    found->rememberWhenAccepted = false;
    nlohmann::json value;
    value["user"] = found->user.toStdString();
    value["password"] = found->password.toStdString();
    try {
        co_await AppStorage::write(storageKey(proxyHost), QString::fromStdString(value.dump()));
    } catch (...) {
        // They still serve this run; the next one asks again. The reason names no credential.
        log().info(u"The credentials for the proxy " + proxyHost + u" could not be remembered: " +
                   Async::describe(std::current_exception()));
        co_return;
    }
    log().info(u"The credentials for the proxy " + proxyHost + u" are remembered.");
}

QCoro::Task<ProxyAuthentication::Renewal>
ProxyAuthentication::Attempts::refused(QString proxyHost) {
    // Asking is allowed only while fewer than kMaxAsks questions were answered within these
    // attempts.
    auto renewing = renew(proxyHost, sentAt_, asks_ < kMaxAsks);
    const Renewal renewal = co_await std::move(renewing);
    if (renewal == Renewal::Asked)
        ++asks_;
    // Only Retry or Asked record the host, so through() stores something only when a renewal came
    // before the success.
    if (renewal != Renewal::GiveUp)
        renewedProxy_ = proxyHost;
    co_return renewal;
}

void ProxyAuthentication::Attempts::through() {
    // The exchange clears the host, so the detached store write starts once; the caller does not
    // wait for it.
    if (renewedProxy_)
        Async::startDetached(accepted(*std::exchange(renewedProxy_, {}), sentAt_));
}

// Clears every host's quiet period, so the next refusal may ask at once.
void ProxyAuthentication::resumeAsking() {
    for (HostCredentials& entry : state().hosts)
        entry.quietUntil.reset();
}

QString ProxyAuthentication::storageKey(const QString& proxyHost) {
    return u"proxy_credentials." + hostKey(proxyHost);
}

void ProxyAuthentication::resetForTesting() {
    state() = State{};
}
