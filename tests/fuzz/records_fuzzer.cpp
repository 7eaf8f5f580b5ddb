// Feeds what the platform service, the settings store, an installation folder or the
// configuration can hand the launcher to the readers of versions, date-times, the .env file,
// service answers, installation markers and every record's JSON form. The first input byte picks
// the reader (Reader below), the rest is its text. Readers may refuse an input (their exceptions
// of refusal); anything else that escapes, and every broken promise checked here, aborts.

#include "data/api/api_client.h"
#include "data/installation_marker.h"
#include "data/repository/local_json.h"
#include "domain/constant/environment.h"
#include "domain/converter/str_to_datetime_converter.h"
#include "domain/converter/version.h"
#include "domain/converter/version_format_exception.h"
#include "domain/exception/type_failure.h"
#include "domain/model/auth.h"
#include "domain/model/body_part.h"
#include "domain/model/bookmark.h"
#include "domain/model/facility.h"
#include "domain/model/game.h"
#include "domain/model/game_binary.h"
#include "domain/model/information.h"
#include "domain/model/move.h"
#include "domain/model/plan.h"
#include "domain/model/platform_info.h"
#include "domain/model/saved_game_binary.h"
#include "domain/model/sensor.h"
#include "domain/model/staff_role.h"
#include "domain/model/user.h"
#include "support/dot_env.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

enum class Reader : std::uint8_t {
    VersionText,   // a version: its canonical text reads back as the same version
    VersionOrder,  // two versions, one per line: their order is the same both ways round
    DateTime,      // a date-time: a local one reads back from its written form to the second
    DotEnvFile,    // the .env file, and the environment it names
    ServiceAnswer, // a content type line, then a body: decoded, then read as every fetched record
    Marker,        // an installation marker file: what is written reads back the same
    StoredAuth,    // the stored login: what is stored reads back the same
    StoredBookmark,
    StoredSavedGameBinary,
    User, // the records the service sends, from a JSON body
    Facility,
    Plan,
    BodyPart,
    Move,
    Sensor,
    StaffRole,
    GameBinary,
    Game,
    Information,
    PlatformInfo,
    Count,
};

[[noreturn]] void broken(const char* promise, const QString& detail = {}) {
    std::fprintf(stderr, "Broken promise: %s\n%s\n", promise, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// A folder of the process for the files some readers take.
QString scratchFolder() {
    static const QTemporaryDir folder;
    if (!folder.isValid())
        broken("the scratch folder could not be made", folder.errorString());
    return folder.path();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        broken("a scratch file could not be written", path);
}

void readVersion(const QString& text) {
    std::optional<Version> version;
    try {
        version = Version::parse(text);
    } catch (const VersionFormatException&) {
        return;
    }
    if ((*version <=> *version) != 0)
        broken("a version equals itself", text);
    const QString canonical = version->toString();
    Version again;
    try {
        again = Version::parse(canonical);
    } catch (const VersionFormatException&) {
        broken("the canonical text of a version reads back", text + u" -> " + canonical);
    }
    if (again != *version || again.toString() != canonical)
        broken("the canonical text of a version reads back as the same version",
               text + u" -> " + canonical + u" -> " + again.toString());
}

void orderVersions(const QString& text) {
    const qsizetype lineEnd = text.indexOf(u'\n');
    if (lineEnd < 0)
        return;
    const std::optional<Version> a = Version::tryParse(text.left(lineEnd));
    const std::optional<Version> b = Version::tryParse(text.mid(lineEnd + 1));
    if (!a || !b)
        return;
    const std::weak_ordering forward = *a <=> *b;
    const std::weak_ordering backward = *b <=> *a;
    if ((forward < 0) != (backward > 0) || (forward == 0) != (backward == 0))
        broken("two versions order the same both ways round",
               a->toString() + u" and " + b->toString());
}

void readDateTime(const QString& text) {
    std::optional<QDateTime> value;
    try {
        value = StrToDatetimeConverter::fromJson(text);
    } catch (const TypeFailure&) {
        return;
    }
    if (!value || !value->isValid())
        broken("a date-time that reads is valid", text);
    const std::optional<QString> written = StrToDatetimeConverter::toJson(value);
    if (!written)
        broken("a date-time that reads is written", text);
    // Only a local value is written as what it is (the others in their UTC fields, without the
    // zone): a birthday picked on this PC reads back as the same second.
    if (value->timeSpec() != Qt::LocalTime)
        return;
    std::optional<QDateTime> back;
    try {
        back = StrToDatetimeConverter::fromJson(written);
    } catch (const TypeFailure&) {
        broken("a written local date-time reads back", text + u" -> " + *written);
    }
    const QTime time = value->time();
    const QDateTime wholeSeconds(value->date(), QTime(time.hour(), time.minute(), time.second()),
                                 Qt::LocalTime);
    if (!back || back->timeSpec() != Qt::LocalTime ||
        back->toMSecsSinceEpoch() != wholeSeconds.toMSecsSinceEpoch())
        broken("a written local date-time reads back as the same second",
               text + u" -> " + *written + u" -> " +
                   (back ? back->toString(Qt::ISODateWithMs) : QString()));
}

void readDotEnv(const QByteArray& bytes) {
    const QString path = scratchFolder() + u"/.env";
    writeFile(path, bytes);
    DotEnv configuration;
    try {
        configuration.load(path);
    } catch (const EnvFileError&) {
        return;
    }
    if (const std::optional<QString> environment =
            configuration.get(QStringLiteral("APP_ENVIRONMENT"))) {
        try {
            EnvironmentExtension::from(*environment);
        } catch (const EnvironmentException&) {
        }
    }
}

// Reads `json` as the record of type T, as a fetched answer is read; a refusal is a TypeFailure.
template <typename T> void readRecord(const nlohmann::ordered_json& json) {
    try {
        const auto record = T::fromJson(json);
        if constexpr (requires { record->toJson(); }) {
            (void)record->toJson().dump();
            (void)record->toString();
        } else {
            (void)record.toJson().dump();
            (void)record.toString();
        }
    } catch (const TypeFailure&) {
    }
}

using RecordReader = void (*)(const nlohmann::ordered_json&);

const RecordReader kFetchedReaders[] = {
    readRecord<User>, readRecord<Facility>,    readRecord<Plan>,         readRecord<BodyPart>,
    readRecord<Move>, readRecord<Sensor>,      readRecord<StaffRole>,    readRecord<GameBinary>,
    readRecord<Game>, readRecord<Information>, readRecord<PlatformInfo>,
};

// The body as the API client decodes an answer of `contentType`; none when it is not JSON.
std::optional<nlohmann::ordered_json> answerBody(const QByteArray& contentType,
                                                 const QByteArray& body) {
    const HeaderList headers{{QByteArrayLiteral("content-type"), contentType}};
    ApiResponse response = ApiClient::decode(200, headers, body);
    return std::move(response.json);
}

void readAnswer(const QByteArray& bytes) {
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0)
        return;
    const std::optional<nlohmann::ordered_json> body =
        answerBody(bytes.left(lineEnd), bytes.mid(lineEnd + 1));
    if (!body)
        return;
    for (const RecordReader read : kFetchedReaders)
        read(*body);
}

void readFetched(Reader reader, const QByteArray& bytes) {
    const std::optional<nlohmann::ordered_json> body =
        answerBody(QByteArrayLiteral("application/json"), bytes);
    if (!body)
        return;
    kFetchedReaders[std::size_t(reader) - std::size_t(Reader::User)](*body);
}

// What the store keeps of a record is read back as the same record, and written again as the
// same text.
template <typename T> void readStored(const QByteArray& bytes) {
    const QString key = QStringLiteral("fuzz");
    std::optional<T> record;
    try {
        record = LocalJson::parse<T>(key, QString::fromUtf8(bytes));
    } catch (const TypeFailure&) {
        return;
    }
    const QString stored = QString::fromStdString(record->toJson().dump());
    std::optional<T> back;
    try {
        back = LocalJson::parse<T>(key, stored);
    } catch (const TypeFailure& failure) {
        broken("a stored record reads back", stored + u": " + QString::fromUtf8(failure.what()));
    }
    if (!(*back == *record))
        broken("a stored record reads back as the same record",
               record->toString() + u" -> " + back->toString());
    if (QString::fromStdString(back->toJson().dump()) != stored)
        broken("a stored record is written again as the same text", stored);
}

// The stored login, as AppContext keeps and reads it.
void readStoredAuth(const QByteArray& bytes) {
    const auto parse = [](const std::string& text) -> AuthPtr {
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text, nullptr, false);
        return json.is_discarded() ? nullptr : Auth::fromJson(json);
    };
    AuthPtr auth;
    try {
        auth = parse(bytes.toStdString());
    } catch (const TypeFailure&) {
        return;
    }
    if (!auth)
        return;
    const std::string stored = QString::fromStdString(auth->toJson().dump()).toStdString();
    AuthPtr back;
    try {
        back = parse(stored);
    } catch (const TypeFailure&) {
        broken("a stored login reads back", QString::fromStdString(stored));
    }
    if (!back || back->token != auth->token)
        broken("a stored login reads back as the same token", QString::fromStdString(stored));
}

// A marker written for the record read from a marker reads back as that record.
void readMarker(const QByteArray& bytes) {
    const QString folder = scratchFolder() + u"/installation";
    if (!QDir().mkpath(folder))
        broken("the installation folder could not be made", folder);
    writeFile(InstallationMarker::path(folder), bytes);
    const std::optional<SavedGameBinary> record = InstallationMarker::read(folder);
    if (!record)
        return;
    if (record->binaryPath != folder)
        broken("a marker's record names the folder it lies in", record->toString());
    InstallationMarker::write(*record);
    const std::optional<SavedGameBinary> back = InstallationMarker::read(folder);
    if (!back || !(*back == *record) || back->version.toString() != record->version.toString())
        broken("a written marker reads back as the same record",
               record->toString() + u" -> " + (back ? back->toString() : QStringLiteral("none")));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Clocks jump from 00:00 to 01:00 on the first Sunday of October: local date-times meet a
    // daylight-saving gap and an overlap.
    qputenv("TZ", "BRT3BRST,M10.1.0/0,M2.3.0/0");
    scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto reader = Reader(data[0] % std::uint8_t(Reader::Count));
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (reader) {
    case Reader::VersionText:
        readVersion(QString::fromUtf8(bytes));
        break;
    case Reader::VersionOrder:
        orderVersions(QString::fromUtf8(bytes));
        break;
    case Reader::DateTime:
        readDateTime(QString::fromUtf8(bytes));
        break;
    case Reader::DotEnvFile:
        readDotEnv(bytes);
        break;
    case Reader::ServiceAnswer:
        readAnswer(bytes);
        break;
    case Reader::Marker:
        readMarker(bytes);
        break;
    case Reader::StoredAuth:
        readStoredAuth(bytes);
        break;
    case Reader::StoredBookmark:
        readStored<Bookmark>(bytes);
        break;
    case Reader::StoredSavedGameBinary:
        readStored<SavedGameBinary>(bytes);
        break;
    case Reader::Count:
        break;
    default:
        readFetched(reader, bytes);
        break;
    }
    return 0;
}
