/*
 * Writes the last catalogue to a JSON file in the cache folder and reads it back. The file carries
 * a format number, a hex digest of the login, the reduced user and the games; decode throws on any
 * other format. save and load do the file work on a QtConcurrent thread and await it. Neither
 * throws for a file problem: each logs it at info level. load gives nothing when the file is
 * absent, too large or damaged, or when it was made for another login's digest.
 */
#include "data/offline_catalogue.h"

#include "data/app_context.h"
#include "data/logger/logger.h"
#include "support/app_paths.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtConcurrent>

namespace {
// decode refuses any file whose "format" differs, so raising this drops older copies instead of
// misreading them.
constexpr int kFormat = 1;
// Far above a catalogue of thousands of games.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

using Json = nlohmann::ordered_json;

QByteArray encode(const OfflineCatalogue& catalogue) {
    Json games = Json::array();
    for (const Game& game : catalogue.games)
        games.push_back(game.toJson());
    // A catalogue without a user is written with null in "user". The digest is stored as hex text
    // because JSON holds no raw bytes.
    const Json json = {
        {"format", kFormat},
        {"login_digest", catalogue.loginDigest.toHex().toStdString()},
        {"user", catalogue.user ? catalogue.user->toJson() : Json()},
        {"games", std::move(games)},
    };
    return QByteArray::fromStdString(json.dump());
}

// Throws on anything that is not a copy of this format.
OfflineCatalogue decode(const QByteArray& bytes) {
    // Json::parse throws on malformed text and at() throws on a missing key; load catches both as
    // std::exception and calls the copy damaged.
    const Json json = Json::parse(bytes.toStdString());
    if (json.at("format").get<int>() != kFormat)
        throw std::runtime_error("another format");
    OfflineCatalogue catalogue;
    catalogue.loginDigest =
        QByteArray::fromHex(QByteArray::fromStdString(json.at("login_digest").get<std::string>()));
    catalogue.user = User::fromJson(json.at("user"));
    for (const Json& game : json.at("games"))
        catalogue.games.append(Game::fromJson(game));
    return catalogue;
}
} // namespace

OfflineCatalogue OfflineCatalogue::of(const User& user, QList<Game> games, const QString& token) {
    // Only id, name, email, fullName and plan are copied into a fresh User, so no other field of
    // `user` reaches the disk.
    auto kept = std::make_shared<User>();
    kept->id = user.id;
    kept->name = user.name;
    kept->email = user.email;
    kept->fullName = user.fullName;
    kept->plan = user.plan;
    return OfflineCatalogue{std::move(kept), std::move(games), digestOf(token)};
}

QByteArray OfflineCatalogue::digestOf(const QString& token) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A fixed prefix is hashed ahead of the token, so the stored digest is not the plain SHA-256
    // of the token.
    hash.addData(QByteArrayView("tovalin offline catalogue\n"));
    hash.addData(token.toUtf8());
    return hash.result();
}

QString OfflineCatalogue::path() {
    return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("offline-catalogue.json"));
}

QCoro::Task<void> OfflineCatalogue::save(OfflineCatalogue catalogue) {
    const QString target = path();
    // Named, not a temporary of the awaited expression: g++ 12 destroys those twice.
    QFuture<QString> written = QtConcurrent::run([catalogue = std::move(catalogue), target] {
        // QSaveFile replaces the target only on commit, so a failed or short write leaves the
        // previous copy in place.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        const QByteArray bytes = encode(catalogue);
        if (file.write(bytes) != bytes.size() || !file.commit())
            return file.errorString();
        // An empty string tells the awaiting coroutine that the write succeeded.
        return QString();
    });
    const QString failure = co_await written;
    if (!failure.isEmpty())
        log().info(u"The offline copy of the catalogue could not be written to " + target + u": " +
                   failure);
}

QCoro::Task<std::optional<OfflineCatalogue>> OfflineCatalogue::load(QString token) {
    struct Read {
        std::optional<OfflineCatalogue> catalogue;
        QString problem;
    };
    const QString source = path();
    QFuture<Read> reading = QtConcurrent::run([source, digest = digestOf(token)]() -> Read {
        QFile file(source);
        // A missing file gives no catalogue and no problem, so nothing is logged.
        if (!file.exists())
            return {};
        // A file over kMaxBytes is refused before readAll, so it is never read into memory.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
            return {std::nullopt, QStringLiteral("it cannot be read")};
        try {
            OfflineCatalogue catalogue = decode(file.readAll());
            // A copy made for another login is skipped silently: it is not a fault.
            if (catalogue.loginDigest != digest)
                return {};
            return {std::move(catalogue), {}};
        } catch (const std::exception& e) {
            return {std::nullopt, u"it is damaged: " + QString::fromUtf8(e.what())};
        }
    });
    const Read read = co_await reading;
    if (!read.problem.isEmpty())
        log().info(u"The offline copy of the catalogue " + source + u" is not used: " +
                   read.problem);
    co_return read.catalogue;
}

QCoro::Task<std::optional<OfflineCatalogue>> OfflineCatalogue::loadForStoredLogin() {
    // Without a stored login there is no token to match, so no copy is read.
    const AuthPtr stored = co_await AppContext::storedAuth();
    if (!stored)
        co_return std::nullopt;
    co_return co_await load(stored->token);
}
