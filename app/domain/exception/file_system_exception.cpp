/*
 * Formats the failure message once, when the exception is built, and hands it back as a QString on
 * request.
 */
#include "domain/exception/file_system_exception.h"

namespace {
std::string compose(const QString& operation, const QString& path, const QString& osError) {
    const QString text = operation + u", path = '" + path + u"' (OS Error: " + osError + u')';
    return text.toStdString();
}
} // namespace

// The base is built before any field, so compose reads operation and path before std::move empties
// them.
FileSystemException::FileSystemException(Kind kind, QString operation, QString path,
                                         QString osError)
    : std::runtime_error(compose(operation, path, osError)), kind_(kind),
      operation_(std::move(operation)), path_(std::move(path)), osError_(std::move(osError)) {}

QString FileSystemException::text() const {
    return QString::fromStdString(what());
}
