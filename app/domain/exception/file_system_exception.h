#pragma once

#include <QString>

#include <stdexcept>

// A failure of a file operation: what was done, on which path, and the system's reason.
class FileSystemException : public std::runtime_error {
public:
    enum class Kind { General, AccessDenied, NotFound, AlreadyExists };

    FileSystemException(Kind kind, QString operation, QString path, QString osError);

    Kind kind() const { return kind_; }
    const QString& operation() const { return operation_; }
    const QString& path() const { return path_; }
    const QString& osError() const { return osError_; }
    // "operation, path = '...' (OS Error: reason)"
    QString text() const;

private:
    Kind kind_;
    QString operation_;
    QString path_;
    QString osError_;
};
