#pragma once

#include "domain/exception/transport_exception.h"

// The login session could not reach the platform service to load its account, so nothing of the
// session can be shown until the service answers again.
class ServiceUnreachableException : public TransportException {
public:
    using TransportException::TransportException;
    // The request failed at the proxy `proxyHost` rather than at the service.
    ServiceUnreachableException(const QString& what, QString proxyHost, bool credentialsRefused)
        : TransportException(what), proxyHost_(std::move(proxyHost)),
          credentialsRefused_(credentialsRefused) {}

    const QString& proxyHost() const { return proxyHost_; }
    bool credentialsRefused() const { return credentialsRefused_; }

private:
    QString proxyHost_;
    bool credentialsRefused_ = false;
};
