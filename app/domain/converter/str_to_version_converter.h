#pragma once

#include "domain/converter/version.h"

#include <QString>

// The JSON text form of a version.
class StrToVersionConverter {
public:
    // Throws TypeFailure (carrying the version's own complaint) when `text` is no version.
    static Version fromJson(const QString& text);
    // The canonical text.
    static QString toJson(const Version& version);
};
