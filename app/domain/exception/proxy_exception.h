#pragma once

#include "domain/exception/transport_exception.h"

// A request failed at the proxy it was sent through, not at the platform service: the proxy
// refused the connection, its host is unknown, it closed the connection or did not answer, or
// it wanted credentials that were not given or not accepted. Names the proxy, so that the
// alert can point the facility's IT at it.
class ProxyException : public TransportException {
public:
    ProxyException(const QString& what, QString proxyHost, bool credentialsRefused)
        // A refusal of credentials is an answer (407) that the same request would only hear
        // again.
        : TransportException(what, credentialsRefused ? std::optional<int>(407) : std::nullopt),
          proxyHost_(std::move(proxyHost)), credentialsRefused_(credentialsRefused) {}

    const QString& proxyHost() const { return proxyHost_; }
    // The proxy asked for a user name and password (407) and none it accepted was given.
    bool credentialsRefused() const { return credentialsRefused_; }

private:
    QString proxyHost_;
    bool credentialsRefused_ = false;
};
