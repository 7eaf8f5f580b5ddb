#pragma once

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <optional>

class ProxyException;

// Where the launcher's requests go: through the proxy that HTTP_PROXY_URL of the configuration
// names, else through the operating system's proxy settings (on Windows those of the system,
// an automatic configuration script included; elsewhere http_proxy, https_proxy and no_proxy).
// One setting for the whole process, so every request (API, pictures, packages, releases)
// follows it. Qt sends nothing for a loopback address through a proxy.
namespace NetworkProxy {
// Why `text` cannot be HTTP_PROXY_URL; empty when it can: an http URL with a host and a port,
// without a user name or password (the launcher asks for those), a path or a query.
QString problem(const QString& text);
// Applies HTTP_PROXY_URL of the loaded configuration, or the system's settings when it is
// absent or empty. Cheap: the system's settings are looked at per connection, not here.
void configure();
// The proxy HTTP_PROXY_URL names; none when the system's settings apply.
std::optional<QNetworkProxy> configured();
// The host of the proxy a request for `url` goes through; empty when none.
QString proxyHostFor(const QUrl& url);
// Whether the transport failed at the proxy.
bool isProxyError(QNetworkReply::NetworkError error);
// The failure of `reply` as a proxy failure, when it is one. `beforeAnswer`: the reply ended
// before any answer came, where a failed connection can only be the proxy's.
std::optional<ProxyException> failureOf(const QNetworkReply& reply, const QString& subject,
                                        bool beforeAnswer);
} // namespace NetworkProxy
