#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// The launcher's new version could not be downloaded or unpacked. Carries the failure that ended
// it, from which the alert tells why.
class PlatformUpdateException : public std::runtime_error {
public:
    PlatformUpdateException(std::exception_ptr cause, const QString& causeText)
        : std::runtime_error(QString(u"Downloading the launcher's new version failed: " + causeText)
                                 .toStdString()),
          cause_(std::move(cause)) {}

    std::exception_ptr cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};
