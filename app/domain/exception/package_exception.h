#pragma once

#include <QString>

#include <stdexcept>

// A package archive cannot be read: not a ZIP archive, cut short or damaged. Carries the
// archive reader's own description.
class PackageException : public std::runtime_error {
public:
    explicit PackageException(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};
