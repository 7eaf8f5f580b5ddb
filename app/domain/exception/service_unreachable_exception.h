#pragma once

#include "domain/exception/transport_exception.h"

// The login session could not reach the platform service to load its account, so nothing of the
// session can be shown until the service answers again.
class ServiceUnreachableException : public TransportException {
public:
    using TransportException::TransportException;
};
