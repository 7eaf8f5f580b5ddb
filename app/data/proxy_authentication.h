#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// What a person typed for a proxy that asks for credentials (407).
struct ProxyCredentials {
    QString user;
    QString password;
    // Kept in the encrypted settings store for this proxy host, for later starts.
    bool remember = false;
};

// The credentials of the proxies that want them, one set per proxy host. The transport takes
// them as it meets a proxy's 407; a request the proxy still refuses asks here for new ones
// (remembered ones first, then a person through the asker), and is sent again. Credentials
// live in memory and, when remembered, encrypted in the settings store; they are never logged.
class ProxyAuthentication {
public:
    // How often one request may ask a person before it fails.
    static constexpr int kMaxAsks = 3;
    // After a person declined, or a request gave up after kMaxAsks answers, nobody is asked for
    // that proxy for this long: the other requests of the moment fail at once instead of opening
    // the dialog one after another.
    static constexpr int kQuietAfterRefusalMs = 60000;

    // Asks a person for the credentials of `proxyHost`; `previousUser` prefills the user name.
    // None: the person declined.
    using Asker = std::function<QCoro::Task<std::optional<ProxyCredentials>>(QString proxyHost,
                                                                             QString previousUser)>;

    // The dialog of the window; tests give their own answers. Without one nobody is asked.
    static void setAsker(Asker asker);

    // Hands the credentials known for a proxy to `network` when it meets a 407.
    static void attach(QNetworkAccessManager& network);

    // Counts the credentials given to any proxy: a request notes it before it is sent, so that a
    // refusal of older credentials is answered by sending it again with the newer ones.
    static quint64 generation();

    enum class Renewal {
        Retry, // other credentials are there (another request's answer, or remembered ones)
        Asked, // a person gave new ones
        GiveUp // none: the request fails
    };
    // The proxy `proxyHost` refused a request sent at `sentAt`. Waits for a question to a person
    // that is open already instead of asking twice; asks only when `mayAsk`.
    static QCoro::Task<Renewal> renew(QString proxyHost, quint64 sentAt, bool mayAsk);

    // A request sent at `generation` went through the proxy: credentials a person asked to
    // remember are stored now, once they are known to work.
    static QCoro::Task<void> accepted(QString proxyHost, quint64 generation);

    // One request's dealings with proxies that want credentials, over its sendings: when it was
    // sent, how often a person was asked for it, and which proxy took new credentials.
    class Attempts {
    public:
        // Before each sending.
        void sending() { sentAt_ = generation(); }
        // The proxy `proxyHost` refused the sending: Retry and Asked send it again, GiveUp fails.
        QCoro::Task<Renewal> refused(QString proxyHost);
        // The sending went through: credentials to be remembered are stored.
        void through();

    private:
        quint64 sentAt_ = 0;
        int asks_ = 0;
        std::optional<QString> renewedProxy_;
    };

    // A person asks to try again (Retry): the next refusal asks at once.
    static void resumeAsking();

    // The settings-store key of a proxy host's credentials.
    static QString storageKey(const QString& proxyHost);

    // Tests: forgets every credential held in memory and the asker.
    static void resetForTesting();
};
