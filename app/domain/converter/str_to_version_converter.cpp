/*
 * Adapts Version parsing to the converters' error type: a VersionFormatException becomes a
 * TypeFailure whose text adds the offending input in quotes, as in Not a properly formatted
 * version string: "1..2".
 */
#include "domain/converter/str_to_version_converter.h"

#include "domain/converter/version_format_exception.h"
#include "domain/exception/type_failure.h"

Version StrToVersionConverter::fromJson(const QString& text) {
    try {
        return Version::parse(text);
    } catch (const VersionFormatException& error) {
        throw TypeFailure(QString::fromStdString(error.what()) + u": \"" + text + u'"');
    }
}

QString StrToVersionConverter::toJson(const Version& version) {
    return version.toString();
}
