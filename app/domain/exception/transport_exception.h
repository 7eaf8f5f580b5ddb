#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// The platform service could not be reached or did not answer: refused connection, unknown host,
// TLS failure, time-out; for a download also an answer that is not a success, or a body cut
// short. Carries the transport's own description.
class TransportException : public std::runtime_error {
public:
    explicit TransportException(const QString& what, std::optional<int> httpStatus = std::nullopt)
        : std::runtime_error(what.toStdString()), httpStatus_(httpStatus) {}

    // The status of an answer that was not a success; none when no answer came or it came broken.
    std::optional<int> httpStatus() const { return httpStatus_; }
    // An answer that another try would only repeat: the request itself is refused (4xx), except
    // for a time-out (408) and too many requests (429).
    bool isRefusal() const {
        return httpStatus_ && *httpStatus_ >= 400 && *httpStatus_ < 500 && *httpStatus_ != 408 &&
               *httpStatus_ != 429;
    }

private:
    std::optional<int> httpStatus_;
};
