#pragma once

#include <QString>

#include <stdexcept>

// The platform service could not be reached or did not answer: refused connection, unknown host,
// TLS failure, time-out; for a download also an answer that is not a success, or a body cut
// short. Carries the transport's own description.
class TransportException : public std::runtime_error {
public:
    explicit TransportException(const QString& what) : std::runtime_error(what.toStdString()) {}
};
