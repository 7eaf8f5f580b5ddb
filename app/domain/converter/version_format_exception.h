#pragma once

#include <QString>

#include <stdexcept>

// A text that cannot be read as a version.
class VersionFormatException : public std::runtime_error {
public:
    explicit VersionFormatException(const QString& what) : std::runtime_error(what.toStdString()) {}
};
