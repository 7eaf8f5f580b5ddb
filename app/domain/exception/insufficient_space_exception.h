#pragma once

#include <QString>

#include <stdexcept>

// A package does not fit on the volume of its installation folder: nothing was written.
class InsufficientSpaceException : public std::runtime_error {
public:
    InsufficientSpaceException(qint64 neededBytes, qint64 availableBytes, QString folder);

    qint64 neededBytes() const { return neededBytes_; }
    qint64 availableBytes() const { return availableBytes_; }
    const QString& folder() const { return folder_; }

private:
    qint64 neededBytes_;
    qint64 availableBytes_;
    QString folder_;
};
