#include "data/network_proxy.h"

#include "domain/exception/proxy_exception.h"
#include "support/dot_env.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

namespace {
const QString kKey = QStringLiteral("HTTP_PROXY_URL");
} // namespace

namespace NetworkProxy {

QString problem(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"http" || url.host().isEmpty() ||
        url.port() <= 0)
        return QStringLiteral("it must be an http URL with a host and a port, such as "
                              "http://proxy.example.org:3128.");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("it must not hold a user name or password; the launcher asks for "
                              "them when the proxy wants them.");
    if ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        return QStringLiteral("it must name only the proxy's host and port.");
    return {};
}

std::optional<QNetworkProxy> configured() {
    if (!dotenv().isInitialized())
        return std::nullopt;
    const auto value = dotenv().get(kKey);
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    const QUrl url(value->trimmed(), QUrl::StrictMode);
    if (!problem(url.toString()).isEmpty())
        return std::nullopt;
    return QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port()));
}

void configure() {
    if (const auto proxy = configured()) {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(*proxy);
        return;
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QString proxyHostFor(const QUrl& url) {
    if (const auto proxy = configured())
        return proxy->hostName();
    // Only on a failure: on Windows the answer may run an automatic configuration script.
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
            return proxy.hostName();
    }
    return {};
}

bool isProxyError(QNetworkReply::NetworkError error) {
    return error >= QNetworkReply::ProxyConnectionRefusedError &&
           error <= QNetworkReply::UnknownProxyError;
}

std::optional<ProxyException> failureOf(const QNetworkReply& reply, const QString& subject,
                                        bool beforeAnswer) {
    const auto error = reply.error();
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Only a proxy answers 407; the head may show it before the reply has ended with the error.
    const bool refused = error == QNetworkReply::ProxyAuthenticationRequiredError ||
                         reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 407;
    // A request sent to an HTTP proxy has the proxy as its only peer: Qt reports a proxy that
    // cannot be found, refuses or drops the connection before answering like any server. (A
    // service behind the proxy that fails is answered by the proxy with an error status.)
    const bool peerFailed = beforeAnswer && !answered &&
                            (error == QNetworkReply::ConnectionRefusedError ||
                             error == QNetworkReply::HostNotFoundError ||
                             error == QNetworkReply::RemoteHostClosedError);
    if (!isProxyError(error) && !refused && !peerFailed)
        return std::nullopt;
    const QString host = proxyHostFor(reply.url());
    if (host.isEmpty() && !isProxyError(error) && !refused)
        return std::nullopt;
    QString reason = reply.errorString();
    if (refused)
        reason = QStringLiteral("it asks for a user name and password");
    else if (error == QNetworkReply::HostNotFoundError)
        reason = QStringLiteral("the proxy's host name is not known");
    else if (error == QNetworkReply::ConnectionRefusedError)
        reason = QStringLiteral("the proxy refused the connection");
    else if (error == QNetworkReply::RemoteHostClosedError)
        reason = QStringLiteral("the proxy closed the connection");
    const QString named = host.isEmpty() ? QStringLiteral("(system proxy)") : host;
    return ProxyException(subject + u" failed at the proxy " + named + u": " + reason, named,
                          refused);
}

} // namespace NetworkProxy
