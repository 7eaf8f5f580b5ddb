/*
 * Reads, writes and removes a small JSON marker inside an installation folder that holds a game's
 * id and version. The file is located through path(), and the marker's folder is never stored in
 * it. write() saves it all at once and throws on failure. read() turns a missing, oversized,
 * malformed or mistyped marker into no record rather than an error.
 */
#include "data/installation_marker.h"

#include "domain/exception/file_system_exception.h"

#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace InstallationMarker {
namespace {
// Far below any real marker: a larger file is not one of ours.
constexpr qint64 kMaxMarkerBytes = 4096;
} // namespace

QString path(const QString& installationDir) {
    return installationDir + QStringLiteral("/.tovalin-installation.json");
}

void write(const SavedGameBinary& record, const QString& folder) {
    // An empty folder falls back to the record's own binaryPath.
    const QString marker = path(folder.isEmpty() ? record.binaryPath : folder);
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = record.id;
    json["version"] = record.version.toString().toStdString();
    QSaveFile file(marker);
    const QByteArray text = QByteArray::fromStdString(json.dump());
    // QSaveFile writes to a temporary file and commit() renames it into place, so a failed open, a
    // short write or a failed commit leaves any earlier marker as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw FileSystemException(FileSystemException::Kind::General,
                                  QStringLiteral("Cannot write the installation marker"), marker,
                                  file.errorString());
}

std::optional<SavedGameBinary> read(const QString& installationDir) {
    QFile file(path(installationDir));
    // The size is checked before reading, so a large unrelated file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMarkerBytes)
        return std::nullopt;
    // Parsing with exceptions off yields a discarded value on bad text, which the is_object() test
    // below rejects.
    const nlohmann::json json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("id") || !json["id"].is_number_integer() ||
        !json.contains("version") || !json["version"].is_string())
        return std::nullopt;
    const std::optional<Version> version =
        Version::tryParse(QString::fromStdString(json["version"].get<std::string>()));
    if (!version)
        return std::nullopt;
    // binaryPath is the folder that was read, so a marker copied along with its folder still
    // describes the new place.
    return SavedGameBinary{
        .id = json["id"].get<qint64>(), .version = *version, .binaryPath = installationDir};
}

bool remove(const QString& installationDir) {
    const QString marker = path(installationDir);
    // A marker that is already absent counts as removed, so the result is true then too.
    return !QFile::exists(marker) || QFile::remove(marker);
}
} // namespace InstallationMarker
