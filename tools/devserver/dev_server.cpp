#include "dev_server.h"

#include "generated_catalogue.h"
#include "generated_zip.h"
#include "icon_painter.h"
#include "package_builder.h"
#include "platform_api.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

using nlohmann::ordered_json;

namespace {
constexpr quint64 chunkSize = 64 * 1024;
// Beyond this a `size` query is surely a typo.
constexpr quint64 largestPackage = quint64(1) << 40;

// Bytes of a download, read in pieces so large archives are never held whole.
struct Download {
    quint64 size = 0;
    std::function<void(quint64 offset, char* destination, quint64 length)> read;
};

Download fromBytes(std::shared_ptr<const QByteArray> shared) {
    return {quint64(shared->size()), [shared](quint64 offset, char* destination, quint64 length) {
                std::copy_n(shared->constData() + offset, length, destination);
            }};
}

Download fromGenerated(std::shared_ptr<const GeneratedZip> zip) {
    return {zip->size(), [zip](quint64 offset, char* destination, quint64 length) {
                zip->read(offset, destination, length);
            }};
}

// What a download adds to its bytes. Packages and releases have validators and may be kept by a
// shared cache; only packages have the faults of the scenario.
struct DownloadRules {
    std::string etag;         // strong, quoted; empty: no validators
    std::string lastModified; // an HTTP date
    // How long a shared cache may serve the answer without asking again (Cache-Control max-age).
    qint64 maxAgeSeconds = 0;
    // Called once when a GET's body is about to go out: the number of body bytes after which
    // the connection is closed, if any.
    std::function<std::optional<quint64>()> takeDrop;
    qint64 wrongLength = 0; // announced length minus real length
    bool ignoreRanges = false;
};

// A day: packages and releases never change under their address.
constexpr qint64 kDownloadMaxAgeSeconds = 86400;

// 2024-01-01 00:00 UTC, when the demo packages were built.
constexpr qint64 packageTime = 1704067200;

std::string httpDate(qint64 secondsSinceEpoch) {
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC),
                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toStdString();
}

// A Range is honoured only when its If-Range, if any, names this very representation: the strong
// ETag or the exact Last-Modified date. Anything else gets the whole body.
bool ifRangeMatches(const httplib::Request& req, const DownloadRules& rules) {
    if (!req.has_header("If-Range"))
        return true;
    const QByteArray value = QByteArray::fromStdString(req.get_header_value("If-Range")).trimmed();
    if (rules.etag.empty() || value.startsWith("W/"))
        return false;
    if (value.startsWith('"'))
        return value.toStdString() == rules.etag;
    return value.toStdString() == rules.lastModified;
}

// Whether a conditional GET or HEAD may be answered 304: If-None-Match names this
// representation (weak comparison, or "*"), or, without If-None-Match, If-Modified-Since is not
// older than its date.
bool notModified(const httplib::Request& req, const DownloadRules& rules) {
    if (rules.etag.empty() || (req.method != "GET" && req.method != "HEAD"))
        return false;
    if (req.has_header("If-None-Match")) {
        const QByteArray own = QByteArray::fromStdString(rules.etag);
        const auto tags =
            QByteArray::fromStdString(req.get_header_value("If-None-Match")).split(',');
        for (QByteArray tag : tags) {
            tag = tag.trimmed();
            if (tag.startsWith("W/"))
                tag = tag.mid(2);
            if (tag == "*" || tag == own)
                return true;
        }
        return false;
    }
    if (!req.has_header("If-Modified-Since"))
        return false;
    const auto parse = [](const std::string& text) {
        return QLocale::c().toDateTime(QString::fromStdString(text).trimmed(),
                                       QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    };
    const QDateTime since = parse(req.get_header_value("If-Modified-Since"));
    const QDateTime modified = parse(rules.lastModified);
    return since.isValid() && modified.isValid() && since >= modified;
}

// A single "bytes=first-last", "bytes=first-" or "bytes=-suffix"; anything else is ignored, as
// the standard allows.
struct ByteRange {
    quint64 first = 0;
    quint64 last = 0;
};
enum class RangeResult { None, Satisfiable, Unsatisfiable };

RangeResult parseRange(const std::string& header, quint64 size, ByteRange& range) {
    static const QRegularExpression shape(QStringLiteral(R"(^\s*bytes\s*=\s*(\d*)-(\d*)\s*$)"));
    const auto match = shape.match(QString::fromStdString(header));
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return RangeResult::None;
    bool ok = true;
    if (match.captured(1).isEmpty()) {
        const quint64 suffix = match.captured(2).toULongLong(&ok);
        if (!ok)
            return RangeResult::None;
        if (suffix == 0 || size == 0)
            return RangeResult::Unsatisfiable;
        range = {size - std::min(suffix, size), size - 1};
        return RangeResult::Satisfiable;
    }
    range.first = match.captured(1).toULongLong(&ok);
    if (!ok)
        return RangeResult::None;
    range.last = size ? size - 1 : 0;
    if (!match.captured(2).isEmpty()) {
        const quint64 last = match.captured(2).toULongLong(&ok);
        if (!ok || last < range.first)
            return RangeResult::None;
        range.last = std::min(last, range.last);
    }
    if (range.first >= size)
        return RangeResult::Unsatisfiable;
    return RangeResult::Satisfiable;
}

bool isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "::ffff:127.0.0.1";
}

void writeJson(httplib::Response& res, int status, const ordered_json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// httplib prefers brotli at its slowest setting when a client offers it, as Qt does: milliseconds
// for a small answer, but a catalogue of thousands of games took seconds per megabyte. gzip is
// about as small there and fast.
constexpr size_t largeAnswer = 64 * 1024;

void refuseBrotli(const httplib::Request& req) {
    auto& headers = const_cast<httplib::Request&>(req).headers;
    const auto offered = headers.find("Accept-Encoding");
    if (offered == headers.end())
        return;
    QByteArrayList kept;
    for (const QByteArray& coding : QByteArray::fromStdString(offered->second).split(',')) {
        if (!coding.trimmed().startsWith("br"))
            kept.append(coding.trimmed());
    }
    offered->second = kept.join(", ").toStdString();
}

// httplib answers a Range itself, but without bounds checks and keeping a 200 status; the
// download handler answers ranges on its own and hides the header from the library.
void hideRanges(const httplib::Request& req) {
    const_cast<httplib::Request&>(req).ranges.clear();
}
} // namespace

class DevServer::Impl {
public:
    Impl(SeedData seed, DevScenario scenario) : api_(std::move(seed)) {
        api_.setScenario(scenario);
    }

    void dispatch(const httplib::Request& req, httplib::Response& res, std::string body);

    static RecordedRequest record(const httplib::Request& req, std::string body);
    void answerAdmin(const RecordedRequest& request, const httplib::Request& req,
                     httplib::Response& res);
    bool answerScripted(const RecordedRequest& request, const httplib::Request& req,
                        httplib::Response& res);
    void streamScripted(const ScriptedAnswer& scripted, const httplib::Request& req,
                        httplib::Response& res);
    void answerPackage(const RecordedRequest& request, const httplib::Request& req,
                       httplib::Response& res, const DevScenario& scenario);
    void answerRelease(const RecordedRequest& request, const httplib::Request& req,
                       httplib::Response& res, const DevScenario& scenario);
    void answerImage(const RecordedRequest& request, httplib::Response& res);
    void serveDownload(const Download& download, const httplib::Request& req,
                       httplib::Response& res, const DevScenario& scenario,
                       const DownloadRules& rules = {});
    // The scenario's cut for the package answer about to be sent; a cut meant for one answer
    // only is used up.
    std::optional<quint64> takeDrop();
    void answer(httplib::Response& res, const PlatformApi::Answer& answer);
    void failure(httplib::Response& res, PlatformApi::Failure failure,
                 const RecordedRequest& request, const QString& detail = {});
    // Sleeps, unless the server stops meanwhile; returns false when it does.
    bool pause(std::chrono::steady_clock::duration duration);
    void closeOpenConnections();
    void log(const QString& line);

    mutable std::mutex mutex_;
    PlatformApi api_;
    std::map<std::pair<QString, QString>, ScriptedAnswer> scripted_;
    QList<RecordedRequest> recorded_;
    QHash<QString, QByteArray> images_;
    QHash<QString, std::shared_ptr<const QByteArray>> packages_;
    // The Windows program packages hold instead of the script, and the ETag suffix naming it.
    QByteArray windowsGame_;
    QString windowsGameVariant_;
    std::optional<PackageBuilder::File> releaseInstaller_;
    quint64 installerGeneration_ = 0; // counts the changes of the installer
    // The release archive with the current installer, once built.
    std::shared_ptr<const QByteArray> release_;
    std::function<void(const QString&)> logger_;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    quint16 port_ = 0;
    QString baseUrl_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
};

RecordedRequest DevServer::Impl::record(const httplib::Request& req, std::string body) {
    RecordedRequest request;
    request.method = QString::fromStdString(req.method);
    request.path = QString::fromStdString(req.path);
    const auto question = req.target.find('?');
    if (question != std::string::npos)
        request.rawQuery = QString::fromStdString(req.target.substr(question + 1));
    request.query = RecordedRequest::parseQuery(request.rawQuery);
    for (const auto& [name, value] : req.headers) {
        // httplib files the peer's and its own address among the headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        request.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    }
    request.body = QByteArray::fromStdString(body);
    return request;
}

void DevServer::Impl::dispatch(const httplib::Request& req, httplib::Response& res,
                               std::string body) {
    const RecordedRequest request = record(req, std::move(body));
    if (request.path.startsWith(u"/__admin/")) {
        answerAdmin(request, req, res);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        recorded_.append(request);
    }
    // The body is read here, not by the server, so this is where the entry's text is known.
    if (logger_ && request.method == u"POST" && request.path == u"/v1/Jr2WnPbE9kTuM6qA")
        log(QStringLiteral("  error log: ") + QString::fromUtf8(request.body));
    if (answerScripted(request, req, res))
        return;

    DevScenario scenario;
    {
        std::lock_guard lock(mutex_);
        scenario = api_.scenario();
    }
    if (scenario.maintenance) {
        failure(res, PlatformApi::Failure::Maintenance, request);
        return;
    }
    const bool readsOnly = request.method == u"GET" || request.method == u"HEAD";
    if (readsOnly && request.path.startsWith(u"/packages/")) {
        answerPackage(request, req, res, scenario);
    } else if (readsOnly && request.path.startsWith(u"/releases/")) {
        answerRelease(request, req, res, scenario);
    } else if (readsOnly && request.path.startsWith(u"/images/")) {
        answerImage(request, res);
    } else {
        PlatformApi::Answer result;
        {
            std::lock_guard lock(mutex_);
            result = api_.handle(request);
        }
        if (result.body.size() > largeAnswer)
            refuseBrotli(req);
        answer(res, result);
    }
}

void DevServer::Impl::answer(httplib::Response& res, const PlatformApi::Answer& answer) {
    res.status = answer.status;
    if (!answer.body.empty())
        res.set_content(answer.body, answer.contentType);
}

void DevServer::Impl::failure(httplib::Response& res, PlatformApi::Failure failure,
                              const RecordedRequest& request, const QString& detail) {
    answer(res, PlatformApi::failure(failure, request.header("X-DASHBOARD-LANGUAGE"), detail));
}

bool DevServer::Impl::answerScripted(const RecordedRequest& request, const httplib::Request& req,
                                     httplib::Response& res) {
    ScriptedAnswer scripted;
    {
        std::lock_guard lock(mutex_);
        auto it = scripted_.find({request.method, request.path});
        if (it == scripted_.end())
            return false;
        scripted = it->second;
        if (it->second.times > 0 && --it->second.times == 0)
            scripted_.erase(it);
    }
    if (scripted.delay.count() > 0 && !pause(scripted.delay)) {
        res.status = 503;
        return true;
    }
    res.status = scripted.status;
    for (const auto& [name, value] : scripted.headers)
        res.set_header(name.toStdString(), value.toStdString());
    if (scripted.streamed())
        streamScripted(scripted, req, res);
    else
        res.set_content(scripted.body.toStdString(), scripted.contentType.toStdString());
    return true;
}

void DevServer::Impl::streamScripted(const ScriptedAnswer& scripted, const httplib::Request& req,
                                     httplib::Response& res) {
    // httplib compresses when the client accepts it, and its compressor holds small writes back:
    // a trickle would arrive as silence.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    const auto body = std::make_shared<const std::string>(scripted.body.toStdString());
    const auto trickle = scripted.trickle;
    const std::string contentType = scripted.contentType.toStdString();
    // Writes the body's bytes from `offset` on (wrapping round when endless): one byte when
    // trickling, else up to a chunk. False when there is nothing left or the server stops.
    auto write = [this, body, trickle, endless = scripted.endless](quint64 offset,
                                                                   httplib::DataSink& sink) {
        if (body->empty() || (!endless && offset >= body->size()))
            return false;
        std::string piece;
        const quint64 wanted = trickle.count() > 0 ? 1 : chunkSize;
        while (piece.size() < wanted) {
            const quint64 at = (offset + piece.size()) % body->size();
            if (!endless && offset + piece.size() >= body->size())
                break;
            piece.append(*body, at, std::min<quint64>(wanted - piece.size(), body->size() - at));
        }
        if (!sink.write(piece.data(), piece.size()))
            return false;
        return trickle.count() <= 0 || pause(trickle);
    };
    if (scripted.endless) {
        res.set_chunked_content_provider(
            contentType,
            [write](size_t offset, httplib::DataSink& sink) { return write(offset, sink); });
        return;
    }
    const quint64 length =
        scripted.announcedLength ? quint64(*scripted.announcedLength) : quint64(body->size());
    if (length == 0) {
        res.set_content(std::string(), contentType);
        return;
    }
    // Returning false ends the answer where it is: past the body's end when the announced length
    // is longer.
    res.set_content_provider(
        size_t(length), contentType,
        [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
}

void DevServer::Impl::answerAdmin(const RecordedRequest& request, const httplib::Request& req,
                                  httplib::Response& res) {
    auto error = [&](int status, const std::string& message) {
        ordered_json body;
        body["message"] = message;
        writeJson(res, status, body);
    };
    if (!isLoopback(req.remote_addr)) {
        error(403, "the admin endpoint answers loopback peers only");
        return;
    }
    if (request.path == u"/__admin/scenario") {
        std::lock_guard lock(mutex_);
        if (request.method == u"POST") {
            try {
                api_.setScenario(api_.scenario().patched(request.json()));
            } catch (const std::exception& e) {
                error(400, e.what());
                return;
            }
        } else if (request.method != u"GET") {
            error(405, "GET or POST");
            return;
        }
        writeJson(res, 200, api_.scenario().toJson());
        return;
    }
    static const QRegularExpression bump(QStringLiteral(R"(^/__admin/games/(\d+)/bump$)"));
    if (const auto match = bump.match(request.path); match.hasMatch()) {
        if (request.method != u"POST") {
            error(405, "POST");
            return;
        }
        const int gameId = match.captured(1).toInt();
        std::lock_guard lock(mutex_);
        if (!api_.game(gameId)) {
            error(404, "no such game");
            return;
        }
        const QString version = api_.bumpVersion(gameId);
        ordered_json body;
        body["game_id"] = gameId;
        body["version"] = version.toStdString();
        body["binary_url"] = api_.packageUrl(gameId, version).toStdString();
        writeJson(res, 200, body);
        return;
    }
    if (request.path == u"/__admin/forget-tokens") {
        if (request.method != u"POST") {
            error(405, "POST");
            return;
        }
        std::lock_guard lock(mutex_);
        api_.forgetTokens();
        writeJson(res, 200, ordered_json::object());
        return;
    }
    if (request.path == u"/__admin/requests") {
        std::lock_guard lock(mutex_);
        if (request.method == u"GET") {
            ordered_json list = ordered_json::array();
            for (const RecordedRequest& recorded : recorded_)
                list.push_back(recorded.toJson());
            writeJson(res, 200, list);
        } else if (request.method == u"DELETE") {
            recorded_.clear();
            writeJson(res, 200, ordered_json::object());
        } else {
            error(405, "GET or DELETE");
        }
        return;
    }
    static const QRegularExpression token(QStringLiteral(R"(^/__admin/users/(\d+)/token$)"));
    if (const auto match = token.match(request.path); match.hasMatch()) {
        if (request.method != u"POST") {
            error(405, "POST");
            return;
        }
        bool ok = false;
        const int userId = match.captured(1).toInt(&ok);
        QString issued;
        {
            std::lock_guard lock(mutex_);
            try {
                if (ok)
                    issued = api_.issueToken(userId);
            } catch (const std::invalid_argument&) {
            }
        }
        if (issued.isEmpty()) {
            error(404, "no such account");
            return;
        }
        ordered_json body;
        body["token"] = issued.toStdString();
        writeJson(res, 200, body);
        return;
    }
    error(404, "admin endpoints: GET/POST /__admin/scenario, POST /__admin/games/<id>/bump,"
               " POST /__admin/forget-tokens, GET/DELETE /__admin/requests,"
               " POST /__admin/users/<id>/token");
}

void DevServer::Impl::answerPackage(const RecordedRequest& request, const httplib::Request& req,
                                    httplib::Response& res, const DevScenario& scenario) {
    static const QRegularExpression shape(QStringLiteral(R"(^/packages/(\d+)/([^/]+)\.zip$)"));
    const auto match = shape.match(request.path);
    if (!match.hasMatch()) {
        failure(res, PlatformApi::Failure::NotFound, request);
        return;
    }
    const int gameId = match.captured(1).toInt();
    const QString version = match.captured(2);
    SeedData::Game game;
    qsizetype versionIndex = 0;
    {
        std::lock_guard lock(mutex_);
        const SeedData::Game* known = api_.game(gameId);
        versionIndex = api_.versions(gameId).indexOf(version);
        if (!known || versionIndex < 0) {
            failure(res, PlatformApi::Failure::NotFound, request);
            return;
        }
        game = *known;
    }
    if (scenario.failingPackage == DevScenario::PackageFailure::ServerError) {
        failure(res, PlatformApi::Failure::ServerError, request);
        return;
    }
    quint64 payloadSize = quint64(game.packageSize);
    const QStringList sizes = request.queryValues(QStringLiteral("size"));
    if (!sizes.isEmpty()) {
        bool ok = false;
        payloadSize = sizes.first().toULongLong(&ok);
        if (!ok || payloadSize > largestPackage) {
            failure(res, PlatformApi::Failure::Validation, request,
                    QStringLiteral("size must be a byte count up to 2^40"));
            return;
        }
    }
    // The ETag names the representation: the same bytes, and only those, share it.
    QString variant;
    QByteArray windowsGame;
    {
        std::lock_guard lock(mutex_);
        windowsGame = windowsGame_;
        variant = windowsGameVariant_;
    }
    Download download;
    const bool zipSlip = scenario.failingPackage == DevScenario::PackageFailure::ZipSlip;
    if (!zipSlip && (payloadSize > 0 || !sizes.isEmpty())) {
        download = fromGenerated(std::make_shared<const GeneratedZip>(
            PackageBuilder::gameFiles(game, version, windowsGame),
            game.name + QStringLiteral("_Data/payload.bin"), payloadSize));
        variant += QStringLiteral("-s%1").arg(payloadSize);
    } else {
        if (zipSlip)
            variant += QStringLiteral("-zip-slip");
        const QString key = QString::number(gameId) + u'/' + version + variant;
        std::shared_ptr<const QByteArray> bytes;
        {
            std::lock_guard lock(mutex_);
            bytes = packages_.value(key);
        }
        if (!bytes) {
            bytes = std::make_shared<const QByteArray>(
                zipSlip ? PackageBuilder::zipSlipPackage(game, version, windowsGame)
                        : PackageBuilder::gamePackage(game, version, windowsGame));
            std::lock_guard lock(mutex_);
            packages_.insert(key, bytes);
        }
        download = fromBytes(bytes);
    }
    // Half an archive: local headers and some data, no central directory.
    if (scenario.failingPackage == DevScenario::PackageFailure::BrokenZip) {
        download.size /= 2;
        variant += QStringLiteral("-broken");
    }
    DownloadRules rules;
    rules.etag = QStringLiteral("\"%1-%2%3\"").arg(gameId).arg(version, variant).toStdString();
    // Each later version is a day younger.
    rules.lastModified = httpDate(packageTime + versionIndex * 86400);
    rules.maxAgeSeconds = kDownloadMaxAgeSeconds;
    rules.takeDrop = [this] { return takeDrop(); };
    rules.wrongLength = scenario.wrongLength;
    rules.ignoreRanges = scenario.ignoreRanges;
    serveDownload(download, req, res, scenario, rules);
}

std::optional<quint64> DevServer::Impl::takeDrop() {
    std::lock_guard lock(mutex_);
    DevScenario current = api_.scenario();
    if (!current.dropDownload)
        return std::nullopt;
    const quint64 after = quint64(current.dropDownload->after);
    if (current.dropDownload->once) {
        current.dropDownload.reset();
        api_.setScenario(current);
    }
    return after;
}

void DevServer::Impl::answerRelease(const RecordedRequest& request, const httplib::Request& req,
                                    httplib::Response& res, const DevScenario& scenario) {
    QString version;
    std::shared_ptr<const QByteArray> archive;
    std::optional<PackageBuilder::File> installer;
    quint64 generation = 0;
    {
        std::lock_guard lock(mutex_);
        const QString url = api_.releaseUrl();
        if (url.isEmpty() || !url.endsWith(request.path)) {
            failure(res, PlatformApi::Failure::NotFound, request);
            return;
        }
        version = api_.seed().release->version;
        archive = release_;
        installer = releaseInstaller_;
        generation = installerGeneration_;
    }
    if (!archive) {
        // An installer may be large: build its archive once, not per download.
        archive =
            std::make_shared<const QByteArray>(PackageBuilder::releaseArchive(version, installer));
        std::lock_guard lock(mutex_);
        if (installerGeneration_ == generation)
            release_ = archive;
    }
    DownloadRules rules;
    // The archive changes with the installer given: its hash tells the versions apart.
    rules.etag =
        QStringLiteral("\"release-%1-%2\"")
            .arg(
                version,
                QString::fromLatin1(
                    QCryptographicHash::hash(*archive, QCryptographicHash::Sha256).toHex().left(8)))
            .toStdString();
    rules.lastModified = httpDate(packageTime);
    rules.maxAgeSeconds = kDownloadMaxAgeSeconds;
    serveDownload(fromBytes(archive), req, res, scenario, rules);
}

void DevServer::Impl::answerImage(const RecordedRequest& request, httplib::Response& res) {
    static const QRegularExpression shape(QStringLiteral(
        R"(^/images/(?:(games)/(\d+)/(icon|logo)|(sensors|body-parts)/(\d+)|(moves)/(\d+)/(a|b))\.png$)"));
    const auto match = shape.match(request.path);
    std::optional<IconPainter::Kind> kind;
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        const SeedData& seed = api_.seed();
        if (match.captured(1) == u"games") {
            id = match.captured(2).toInt();
            const SeedData::Game* game = api_.game(id);
            if (game && match.captured(3) == u"icon")
                kind = IconPainter::Kind::GameIcon;
            else if (game && game->hasLogo)
                kind = IconPainter::Kind::GameLogo;
        } else if (match.captured(4) == u"sensors") {
            id = match.captured(5).toInt();
            if (seed.sensor(id) && seed.sensor(id)->hasIcon)
                kind = IconPainter::Kind::Sensor;
        } else if (match.captured(4) == u"body-parts") {
            id = match.captured(5).toInt();
            if (seed.bodyPart(id) && seed.bodyPart(id)->hasIcon)
                kind = IconPainter::Kind::BodyPart;
        } else if (match.captured(6) == u"moves") {
            id = match.captured(7).toInt();
            const bool second = match.captured(8) == u"b";
            const SeedData::Move* move = api_.move(id);
            if (move && (second ? move->hasIconB : move->hasIconA))
                kind = second ? IconPainter::Kind::MoveB : IconPainter::Kind::MoveA;
        }
    }
    if (!kind) {
        failure(res, PlatformApi::Failure::NotFound, request);
        return;
    }
    QByteArray png;
    {
        std::lock_guard lock(mutex_);
        png = images_.value(request.path);
    }
    if (png.isEmpty()) {
        png = IconPainter::png(*kind, id);
        std::lock_guard lock(mutex_);
        images_.insert(request.path, png);
    }
    res.status = 200;
    res.set_content(png.constData(), size_t(png.size()), "image/png");
}

void DevServer::Impl::serveDownload(const Download& download, const httplib::Request& req,
                                    httplib::Response& res, const DevScenario& scenario,
                                    const DownloadRules& rules) {
    hideRanges(req);
    const qint64 rate = scenario.slowDownloadBytesPerSecond;
    // Small pieces when throttled, so progress moves smoothly.
    const quint64 piece =
        rate > 0 ? std::clamp<quint64>(quint64(rate) / 10, 1, chunkSize) : chunkSize;
    struct Pace {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        quint64 sent = 0;
    };
    auto pace = std::make_shared<Pace>();
    // Writes one piece at `offset` of the download; false ends the response.
    auto send = [this, download, rate, piece, pace](quint64 offset, quint64 length,
                                                    httplib::DataSink& sink) {
        const quint64 count = std::min(length, piece);
        std::string buffer(count, '\0');
        download.read(offset, buffer.data(), count);
        if (!sink.write(buffer.data(), buffer.size()))
            return false;
        if (rate > 0) {
            pace->sent += count;
            const auto due =
                pace->start + std::chrono::microseconds(pace->sent * 1000000 / quint64(rate));
            if (!pause(due - std::chrono::steady_clock::now()))
                return false;
        }
        return true;
    };
    if (!rules.etag.empty()) {
        res.set_header("ETag", rules.etag);
        res.set_header("Last-Modified", rules.lastModified);
    }
    // The address names one version of one file, so a facility's cache may serve every PC
    // after the first.
    if (rules.maxAgeSeconds > 0)
        res.set_header("Cache-Control", "public, max-age=" + std::to_string(rules.maxAgeSeconds));
    // A cache computes the age of what it keeps from the answer's date.
    res.set_header("Date", httpDate(QDateTime::currentSecsSinceEpoch()));
    if (notModified(req, rules)) {
        res.status = 304;
        // The length of the representation, not of this empty answer: a cache that took a
        // length of 0 from a 304 would serve its copy empty from then on.
        res.set_header("Content-Length", std::to_string(download.size));
        return;
    }
    // A HEAD answer has no body, so it cannot be cut and does not use a cut up.
    auto takeDrop = [&req, &rules]() -> std::optional<quint64> {
        if (req.method != "GET" || !rules.takeDrop)
            return std::nullopt;
        return rules.takeDrop();
    };
    if (scenario.noContentLength) {
        res.status = 200;
        const std::optional<quint64> drop = takeDrop();
        const quint64 end = drop ? std::min(*drop, download.size) : download.size;
        res.set_chunked_content_provider(
            "application/zip", [download, send, end](size_t offset, httplib::DataSink& sink) {
                if (offset < end)
                    return send(offset, end - offset, sink);
                // Cut: without the last chunk and with the connection closed, the body is
                // visibly incomplete.
                if (end < download.size)
                    return false;
                sink.done();
                return true;
            });
        return;
    }
    if (!rules.ignoreRanges)
        res.set_header("Accept-Ranges", "bytes");
    ByteRange range{0, download.size ? download.size - 1 : 0};
    quint64 start = 0;
    quint64 length = download.size;
    const RangeResult wanted =
        rules.ignoreRanges || !ifRangeMatches(req, rules)
            ? RangeResult::None
            : parseRange(req.get_header_value("Range"), download.size, range);
    switch (wanted) {
    case RangeResult::Unsatisfiable:
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(download.size));
        return;
    case RangeResult::Satisfiable:
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(download.size));
        start = range.first;
        length = range.last - range.first + 1;
        break;
    case RangeResult::None:
        res.status = 200;
        break;
    }
    const qint64 wrong = rules.wrongLength;
    const quint64 announced =
        wrong >= 0 ? length + quint64(wrong) : length - std::min(length, quint64(-wrong));
    if (announced == 0) {
        // httplib sends no body for an empty answer; what the length hides goes unsent.
        if (length > 0)
            res.set_header("Connection", "close");
        res.set_content(std::string(), "application/zip");
        return;
    }
    // The bytes of this answer's body that go out.
    const std::optional<quint64> drop = takeDrop();
    const quint64 end = drop ? std::min(*drop, length) : length;
    // `offset` counts the body bytes sent so far. Returning false makes httplib close the
    // connection where it is: short of the announced length the client sees a body cut short.
    res.set_content_provider(
        size_t(announced), "application/zip",
        [start, end, announced, piece, send](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= end)
                return false;
            if (offset + piece < announced)
                return send(start + offset, std::min(piece, end - offset), sink);
            // The last write before the announced end takes the rest of the body along, more
            // than announced when the length is short; the connection then closes, so those
            // bytes cannot be read as the next answer.
            quint64 at = offset;
            while (at < end) {
                const quint64 count = std::min(piece, end - at);
                if (!send(start + at, count, sink))
                    return false;
                at += count;
            }
            return at == announced;
        });
}

bool DevServer::Impl::pause(std::chrono::steady_clock::duration duration) {
    std::unique_lock lock(stopMutex_);
    if (duration.count() > 0)
        stopSignal_.wait_for(lock, duration, [this] { return stopping_; });
    return !stopping_;
}

void DevServer::Impl::log(const QString& line) {
    if (logger_)
        logger_(line);
}

// httplib's stop() waits for every worker, and a worker waits up to its keep-alive time on an
// idle connection. Shutting the server's own sockets down ends those waits at once.
void DevServer::Impl::closeOpenConnections() {
#ifdef __linux__
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return;
    while (const dirent* entry = readdir(fds)) {
        bool ok = false;
        const int fd = QByteArray(entry->d_name).toInt(&ok);
        struct stat info {};
        if (!ok || fd == dirfd(fds) || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port_ ||
            local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        sockaddr_in peer{};
        size = sizeof peer;
        // Accepted connections only; a client socket of this process has another local port.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0)
            shutdown(fd, SHUT_RDWR);
    }
    closedir(fds);
#endif
}

DevServer::DevServer(DevScenario scenario) : DevServer(SeedData::builtIn(), scenario) {}

DevServer::DevServer(SeedData seed, DevScenario scenario)
    : d_(std::make_unique<Impl>(std::move(seed), scenario)) {}

DevServer::~DevServer() {
    stop();
}

QString DevServer::start(quint16 port) {
    if (d_->server_)
        return d_->baseUrl_;
    auto server = std::make_unique<httplib::Server>();
    // A throttled download holds its worker for its whole length; "update all" starts many.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // stop() ends idle connections itself on Linux; elsewhere it waits this long for them.
    server->set_keep_alive_timeout(2);
    server->set_keep_alive_max_count(100);
    // Headers and body go out in separate writes; with Nagle each answer waited for an ACK.
    server->set_tcp_nodelay(true);
    // httplib's default adds SO_REUSEPORT, which lets a second server share the port unnoticed.
    server->set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
                   sizeof yes);
    });
    auto handler = [impl = d_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->dispatch(req, res, {});
    };
    // httplib would wait for a body until the connection closes when a request announces none;
    // reading it here treats such a request as having an empty body.
    auto handlerWithBody = [impl = d_.get()](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& reader) {
        std::string body;
        const bool chunked = QByteArray::fromStdString(req.get_header_value("Transfer-Encoding"))
                                 .contains("chunked");
        if (req.has_header("Content-Length") || chunked) {
            const bool read = reader([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            if (!read) {
                res.status = 400;
                return;
            }
        }
        impl->dispatch(req, res, std::move(body));
    };
    server->Get(".*", handler);
    server->Options(".*", handler);
    server->Post(".*", handlerWithBody);
    server->Put(".*", handlerWithBody);
    server->Patch(".*", handlerWithBody);
    server->Delete(".*", handlerWithBody);
    server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown failure";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            ordered_json body;
            body["message"] = "INTERNAL_SERVER_ERROR";
            body["error_code"] = "E500";
            body["display_message"] = what;
            writeJson(res, 500, body);
        });
    server->set_logger([impl = d_.get()](const httplib::Request& req,
                                         const httplib::Response& res) {
        if (!impl->logger_)
            return;
        impl->log(QStringLiteral("%1 %2 -> %3")
                      .arg(QString::fromStdString(req.method), QString::fromStdString(req.target))
                      .arg(res.status));
    });

    int bound = 0;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else
        bound = server->bind_to_port("127.0.0.1", port) ? port : -1;
    if (bound <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));

    d_->port_ = quint16(bound);
    d_->baseUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(bound);
    {
        std::lock_guard lock(d_->mutex_);
        d_->api_.setBaseUrl(d_->baseUrl_);
    }
    {
        std::lock_guard lock(d_->stopMutex_);
        d_->stopping_ = false;
    }
    d_->server_ = std::move(server);
    d_->thread_ = std::thread([server = d_->server_.get()] { server->listen_after_bind(); });
    // stop() before the accept loop runs would be lost and leave the thread listening.
    while (!d_->server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return d_->baseUrl_;
}

void DevServer::stop() {
    if (!d_->server_)
        return;
    {
        std::lock_guard lock(d_->stopMutex_);
        d_->stopping_ = true;
    }
    d_->stopSignal_.notify_all();
    d_->server_->stop();
    d_->closeOpenConnections();
    d_->thread_.join();
    d_->server_.reset();
}

bool DevServer::isRunning() const {
    return d_->server_ != nullptr;
}
QString DevServer::baseUrl() const {
    return d_->baseUrl_;
}
void DevServer::setPublicBaseUrl(const QString& baseUrl) {
    std::lock_guard lock(d_->mutex_);
    d_->api_.setBaseUrl(baseUrl);
}
quint16 DevServer::port() const {
    return d_->port_;
}

DevScenario DevServer::scenario() const {
    std::lock_guard lock(d_->mutex_);
    return d_->api_.scenario();
}

void DevServer::setScenario(const DevScenario& scenario) {
    std::lock_guard lock(d_->mutex_);
    d_->api_.setScenario(scenario);
}

QString DevServer::bumpGameVersion(int gameId) {
    std::lock_guard lock(d_->mutex_);
    return d_->api_.bumpVersion(gameId);
}

QString DevServer::gameVersion(int gameId) const {
    std::lock_guard lock(d_->mutex_);
    const QStringList versions = d_->api_.versions(gameId);
    return versions.isEmpty() ? QString() : versions.last();
}

QString DevServer::packageUrl(int gameId) const {
    std::lock_guard lock(d_->mutex_);
    const QStringList versions = d_->api_.versions(gameId);
    return versions.isEmpty() ? QString() : d_->api_.packageUrl(gameId, versions.last());
}

QString DevServer::issueToken(int userId) {
    std::lock_guard lock(d_->mutex_);
    return d_->api_.issueToken(userId);
}

void DevServer::keepTokensIn(const QString& path) {
    std::lock_guard lock(d_->mutex_);
    d_->api_.keepTokensIn(path);
}

void DevServer::forgetTokens() {
    std::lock_guard lock(d_->mutex_);
    d_->api_.forgetTokens();
}

void DevServer::setWindowsGame(const QByteArray& program) {
    const QString variant =
        program.isEmpty()
            ? QString()
            : QStringLiteral("-w") +
                  QString::fromLatin1(QCryptographicHash::hash(program, QCryptographicHash::Sha256)
                                          .toHex()
                                          .left(8));
    std::lock_guard lock(d_->mutex_);
    d_->windowsGame_ = program;
    d_->windowsGameVariant_ = variant;
    // Packages of an earlier program are no longer asked for.
    d_->packages_.clear();
}

void DevServer::setReleaseInstaller(const QString& fileName, const QByteArray& content) {
    if (!fileName.isEmpty() && (fileName.contains(u'/') || fileName.contains(u'\\') ||
                                fileName == u"." || fileName == u".."))
        throw std::invalid_argument("an installer needs a plain file name: " +
                                    fileName.toStdString());
    std::lock_guard lock(d_->mutex_);
    if (fileName.isEmpty())
        d_->releaseInstaller_.reset();
    else
        d_->releaseInstaller_ = PackageBuilder::File(
            fileName, content, fileName.endsWith(u".exe", Qt::CaseInsensitive) ? 0755 : 0644);
    ++d_->installerGeneration_;
    d_->release_.reset();
}

void DevServer::setScriptedAnswer(const QString& method, const QString& path,
                                  const ScriptedAnswer& answer) {
    std::lock_guard lock(d_->mutex_);
    d_->scripted_[{method, path}] = answer;
}

void DevServer::removeScriptedAnswer(const QString& method, const QString& path) {
    std::lock_guard lock(d_->mutex_);
    d_->scripted_.erase({method, path});
}

void DevServer::clearScriptedAnswers() {
    std::lock_guard lock(d_->mutex_);
    d_->scripted_.clear();
}

QList<RecordedRequest> DevServer::requests() const {
    std::lock_guard lock(d_->mutex_);
    return d_->recorded_;
}

QList<RecordedRequest> DevServer::requests(const QString& method, const QString& path) const {
    std::lock_guard lock(d_->mutex_);
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : d_->recorded_) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

void DevServer::clearRequests() {
    std::lock_guard lock(d_->mutex_);
    d_->recorded_.clear();
}

const SeedData& DevServer::seed() const {
    return d_->api_.seed();
}
QString DevServer::demoEmail() const {
    return d_->api_.seed().facilityUser.email;
}
QString DevServer::demoPassword() const {
    return d_->api_.seed().facilityPassword;
}

void DevServer::setLogger(std::function<void(const QString& line)> logger) {
    d_->logger_ = std::move(logger);
}
