#pragma once

#include <QString>

#include <stdexcept>

// A package archive cannot be read: not a ZIP archive, cut short or damaged. Carries the
// archive reader's own description.
class PackageException : public std::runtime_error {
public:
    explicit PackageException(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// A game package that unpacked well but holds no program at its top level: nothing could ever
// start it, so it is no installation.
class PackageWithoutProgramException : public std::runtime_error {
public:
    explicit PackageWithoutProgramException(const QString& folder)
        : std::runtime_error(
              QString(u"The package holds no program at its top level (" + folder + u')')
                  .toStdString()) {}
};
