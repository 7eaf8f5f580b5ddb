#pragma once

#include <QString>

#include <stdexcept>

// A decoded JSON value or a stored text does not have the shape a reader expects: a required key
// is missing, a value has another JSON type, or a fraction stands where an integer is required.
class TypeFailure : public std::runtime_error {
public:
    explicit TypeFailure(const QString& what) : std::runtime_error(what.toStdString()) {}
};
