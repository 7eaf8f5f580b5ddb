/*
 * Keeps pictures fetched over http(s) in three layers: a QCache of scaled images keyed by URL, box
 * and mode; an index of files named by the URL's SHA-1; and the network. image() joins a running
 * decode or calls load(). load() builds the disk index once, gets a Source through source() (a
 * fresh file, a shared running download, or fetchAndStore()) and decodes it on the decode pool.
 * Results and failures are recorded on the calling thread, so find() and request() answer from
 * memory alone. File writes, deletions and access-time updates run one at a time on the
 * single-thread disk pool.
 */
#include "data/json_cache_manager.h"

#include "data/api/api_client.h"
#include "data/http_get.h"
#include "data/logger/logger.h"
#include "domain/exception/transport_exception.h"
#include "support/app_paths.h"
#include "support/async.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// How far the transport reads ahead of us; pictures are small.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Held by shared_ptr so that shared_from_this() works in image(), and so that running loads keep
// an instance alive after resetForTesting() drops it.
std::shared_ptr<JsonCacheManager>& instanceStorage() {
    static std::shared_ptr<JsonCacheManager> instance;
    return instance;
}

// Zero means no override; fetchTimeoutMs() then gives kFetchTimeoutMs.
int& timeoutOverrideMs() {
    static int ms = 0;
    return ms;
}

int fetchTimeoutMs() {
    return timeoutOverrideMs() > 0 ? timeoutOverrideMs() : JsonCacheManager::kFetchTimeoutMs;
}

bool isFetchable(const QUrl& url) {
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

// The key of failed_ and the start of every memory key. Percent-encoding makes one form of a URL's
// text give one key.
QString urlKey(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// Matches exactly the names nameFor() produces: 40 lowercase hex digits and ".img".
bool isCacheFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}\\.img$"));
    return pattern.match(name).hasMatch();
}

// The file of a fetched picture: written whole or not at all. The header is looked at first, so
// an error page served with 200 never takes a place in the cache.
enum class Stored { Yes, NotImage, WriteFailed };

// Runs on the disk pool. Before the new file is written, the access times of files used since the
// last write are set, so those uses persist in the order eviction reads in a later run.
Stored store(const QString& folder, const QString& path, const QByteArray& bytes,
             const QHash<QString, qint64>& uses) {
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        QFile used(folder + u'/' + it.key());
        if (used.open(QIODevice::ReadOnly))
            used.setFileTime(QDateTime::fromMSecsSinceEpoch(it.value(), Qt::UTC),
                             QFileDevice::FileAccessTime);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // canRead() looks only at the header for a known format. That is enough to keep an error page
    // served with status 200 out of the cache.
    if (!QImageReader(&buffer).canRead())
        return Stored::NotImage;
    QDir().mkpath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Stored::WriteFailed;
    return Stored::Yes;
}

void removeFiles(const QString& folder, const QStringList& names) {
    for (const QString& name : names)
        QFile::remove(folder + u'/' + name);
}
} // namespace

JsonCacheManager& JsonCacheManager::instance() {
    auto& instance = instanceStorage();
    // The deleter uses deleteLater(), so the last reference dropping inside a coroutine running on
    // this object does not destroy it in the middle of that call.
    if (!instance) {
        // Deleted from the event loop, never from inside one of its own loads.
        instance.reset(new JsonCacheManager(AppPaths::cacheDir() + QStringLiteral("/images"),
                                            ApiClient::network()),
                       [](JsonCacheManager* cache) { cache->deleteLater(); });
    }
    return *instance;
}

void JsonCacheManager::resetForTesting() {
    instanceStorage().reset();
}

void JsonCacheManager::setFetchTimeoutForTesting(int ms) {
    timeoutOverrideMs() = ms > 0 ? ms : 0;
}

JsonCacheManager::JsonCacheManager(QString folder, QNetworkAccessManager& network)
    : folder_(std::move(folder)), network_(network) {
    memory_.setMaxCost(kMemoryBytes);
    // One disk thread keeps writes and deletions in the order they were queued.
    diskPool_.setMaxThreadCount(1);
    // Half the ideal thread count, never below one: 8 gives 4, and 1 gives 1, since 1 / 2 is 0.
    decodePool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

JsonCacheManager::~JsonCacheManager() {
    // Whatever is still queued only touches files; it finishes before the pools go.
    diskPool_.waitForDone();
    decodePool_.waitForDone();
}

QString JsonCacheManager::fileFor(const QUrl& url) const {
    return folder_ + u'/' + nameFor(url);
}

JsonCacheManager::Lookup JsonCacheManager::find(const QUrl& url, QSize box,
                                                Qt::AspectRatioMode mode) {
    // A non-http(s) URL or an empty box answers None without being entered into failed_.
    if (!isFetchable(url) || box.isEmpty())
        return {Lookup::Status::None, {}};
    // A memory hit also counts as a use of the file, so eviction sees it.
    if (const Held* held = memory_.object(memoryKey(url, box, mode))) {
        touch(held->name);
        return {Lookup::Status::Ready, held->image};
    }
    // failed_ is keyed by URL alone, so a failure at one size answers None for every size of that
    // URL.
    if (failed_.contains(urlKey(url)))
        return {Lookup::Status::None, {}};
    return {Lookup::Status::Loading, {}};
}

JsonCacheManager::Lookup JsonCacheManager::request(const QUrl& url, QSize box,
                                                   Qt::AspectRatioMode mode) {
    Lookup found = find(url, box, mode);
    // Starts a detached load only when no decode for this exact key is running. image() would join
    // a running one anyway, but this spares the extra coroutine.
    if (found.status == Lookup::Status::Loading && !decoding_.contains(memoryKey(url, box, mode)))
        Async::startDetached(image(url, box, mode));
    return found;
}

QCoro::Task<QImage> JsonCacheManager::image(QUrl url, QSize box, Qt::AspectRatioMode mode) {
    // Holds a strong reference across every suspension below, so the members stay valid even after
    // resetForTesting().
    auto self = shared_from_this();
    const Lookup found = find(url, box, mode);
    if (found.status != Lookup::Status::Loading)
        co_return found.image;
    const QString key = memoryKey(url, box, mode);
    // A second asker for the same size awaits the first one's future instead of loading again.
    if (const auto running = decoding_.constFind(key); running != decoding_.cend()) {
        const QFuture<QImage> shared = *running;
        co_return co_await shared;
    }

    QPromise<QImage> promise;
    promise.start();
    // Registered before the first suspension, so any asker arriving while the load runs finds it.
    decoding_.insert(key, promise.future());
    QImage made;
    try {
        made = co_await load(url, box, mode);
    } catch (...) {
        // A picture is never worth an alert; the tile shows that there is none.
        log().error(u"Loading the image " + url.toString(QUrl::RemoveQuery) + u" failed",
                    Async::describe(std::current_exception()));
    }
    decoding_.remove(key);
    // A null result marks the whole URL as failed for this run. A good one is held with its pixel
    // bytes as cost, so QCache evicts by memory size.
    if (made.isNull())
        failed_.insert(urlKey(url));
    else
        memory_.insert(key, new Held{made, nameFor(url)}, made.sizeInBytes());
    // Finishing the promise wakes every asker that awaits the shared future.
    promise.addResult(made);
    promise.finish();
    emit imageReady(url);
    co_return made;
}

QCoro::Task<QImage> JsonCacheManager::load(QUrl url, QSize box, Qt::AspectRatioMode mode) {
    co_await ensureIndex();
    // A null Source means no picture could be had, so no decode is started.
    const Source found = co_await source(url);
    if (found.isNull())
        co_return QImage();
    const QString name = nameFor(url);
    touch(name);
    // The count keeps the file out of evictFor() while a decode reads it; several sizes of one URL
    // may decode at once.
    ++reading_[name];
    const QImage made =
        co_await QtConcurrent::run(&decodePool_, &JsonCacheManager::decode, found, box, mode);
    if (--reading_[name] <= 0)
        reading_.remove(name);
    // A file that does not decode is of no use to a later run either.
    if (made.isNull() && files_.contains(name))
        forgetFile(name);
    co_return made;
}

QCoro::Task<void> JsonCacheManager::ensureIndex() {
    if (indexed_)
        co_return;
    // The scan starts once; later callers await the same future.
    if (!indexing_) {
        // Runs on the disk thread with the folder captured by value. Names that do not match the
        // cache pattern are left over from writes cut off, so they are deleted.
        indexing_ = QtConcurrent::run(&diskPool_, [folder = folder_] {
            DiskIndex index;
            QDir dir(folder);
            const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden);
            // Ordered by last use (the access time), oldest first, as the order of use.
            QList<std::pair<qint64, QString>> byUse;
            for (const QFileInfo& entry : entries) {
                const QString name = entry.fileName();
                if (!isCacheFileName(name)) {
                    // A write cut off by the end of the program.
                    QFile::remove(entry.filePath());
                    continue;
                }
                index.insert(name, {entry.lastModified().toMSecsSinceEpoch(), 0});
                byUse.append({entry.lastRead().toMSecsSinceEpoch(), name});
            }
            // Sorting by (access time, name) numbers the files in order of use. Times 5, 2 and 9
            // give used values 2, 1 and 3, and lastUse_ becomes 3, so new uses rank above them
            // all.
            std::sort(byUse.begin(), byUse.end());
            quint64 order = 0;
            for (const auto& [time, name] : std::as_const(byUse))
                index[name].used = ++order;
            return index;
        });
    }
    const QFuture<DiskIndex> running = *indexing_;
    const DiskIndex loaded = co_await running;
    // Another awaiter of the same future may have resumed first and installed the index.
    // Installing it again would discard entries added since then.
    if (indexed_)
        co_return;
    indexed_ = true;
    files_ = loaded;
    for (const DiskEntry& entry : std::as_const(files_))
        lastUse_ = std::max(lastUse_, entry.used);
}

QCoro::Task<JsonCacheManager::Source> JsonCacheManager::source(QUrl url) {
    const QString name = nameFor(url);
    // A fresh file is used as it is. A stale one is used only when a refetch already failed in
    // this run (keptStale_).
    if (const auto it = files_.constFind(name);
        it != files_.cend() && (isFresh(*it) || keptStale_.contains(name)))
        co_return Source{{}, folder_ + u'/' + name};
    // Downloads are shared by file name, so two sizes of one URL fetch it once.
    if (const auto running = fetching_.constFind(name); running != fetching_.cend()) {
        const QFuture<Source> shared = *running;
        co_return co_await shared;
    }

    QPromise<Source> promise;
    promise.start();
    fetching_.insert(name, promise.future());
    Source fetched;
    try {
        fetched = co_await fetchAndStore(url);
    } catch (...) {
        log().error(u"Keeping the image " + url.toString(QUrl::RemoveQuery) + u" failed",
                    Async::describe(std::current_exception()));
    }
    fetching_.remove(name);
    promise.addResult(fetched);
    promise.finish();
    co_return fetched;
}

QCoro::Task<JsonCacheManager::Source> JsonCacheManager::fetchAndStore(QUrl url) {
    const QString name = nameFor(url);
    const QString path = folder_ + u'/' + name;
    QByteArray bytes;
    try {
        bytes = co_await download(url, fetchTimeoutMs());
    } catch (const TransportException& e) {
        log().info(QStringLiteral("No image"), QString::fromUtf8(e.what()));
    }
    // An empty body and a transport failure both arrive here as empty bytes.
    if (bytes.isEmpty()) {
        // An old copy is better than none while the service cannot be reached; it is not asked
        // again in this run.
        if (files_.contains(name)) {
            keptStale_.insert(name);
            co_return Source{{}, path};
        }
        co_return Source{};
    }

    // exchange() hands the pending uses to this write and empties the map, so each use is written
    // once.
    const QHash<QString, qint64> uses = std::exchange(unflushedUse_, {});
    const Stored stored =
        co_await QtConcurrent::run(&diskPool_, &store, folder_, path, bytes, uses);
    if (stored == Stored::NotImage) {
        log().info(u"The answer for " + url.toString(QUrl::RemoveQuery) + u" is no image");
        if (files_.contains(name))
            forgetFile(name);
        co_return Source{};
    }
    if (stored == Stored::WriteFailed) {
        // Shown all the same; fetched again in the next run.
        log().info(u"The image " + url.toString(QUrl::RemoveQuery) + u" could not be kept");
        // Dropped from the index, and the Source carries bytes but no path, so decode() never
        // opens the file.
        files_.remove(name);
        co_return Source{bytes, {}};
    }
    keptStale_.remove(name);
    // A new file counts as fetched now and as the most recent use.
    files_.insert(name, {QDateTime::currentMSecsSinceEpoch(), ++lastUse_});
    const QStringList victims = evictFor(name);
    // Awaited on the disk pool, so the deletions are queued after this write.
    if (!victims.isEmpty())
        co_await QtConcurrent::run(&diskPool_, &removeFiles, folder_, victims);
    co_return Source{bytes, path};
}

QCoro::Task<QByteArray> JsonCacheManager::download(QUrl url, int timeoutMs) {
    HttpGetRequest request;
    // The failure subject leaves out the query and user info of the URL.
    request.subject = u"Image " + url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    request.url = std::move(url);
    request.maxBytes = kMaxImageBytes;
    request.deadline = std::chrono::milliseconds(timeoutMs);
    request.readBufferBytes = kReadBufferBytes;
    co_return co_await HttpGet::fetch(network_, std::move(request));
}

QImage JsonCacheManager::decode(Source source, QSize box, Qt::AspectRatioMode mode) {
    QByteArray bytes = std::move(source.bytes);
    // Empty bytes mean a Source with a path only. The file is size-checked before readAll().
    if (bytes.isEmpty()) {
        QFile file(source.path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageBytes)
            return {};
        bytes = file.readAll();
        // The access time is the last use, which orders eviction in a later run.
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};

    // KeepAspectRatio fits 1400x800 into 350x350 as 350x200. KeepAspectRatioByExpanding gives
    // 612x350 (350·1400/800 truncated).
    QSize target = image.size().scaled(box, mode);
    const qint64 pixels = qint64(target.width()) * target.height();
    // A 4096x4096 target (16.7M pixels) gives a factor of sqrt(4194304/16777216) = 0.5, so it
    // becomes 2048x2048.
    if (pixels > kMaxScaledPixels) {
        const double factor = std::sqrt(double(kMaxScaledPixels) / double(pixels));
        target = QSize(int(target.width() * factor), int(target.height() * factor));
    }
    // A very thin picture could scale to zero width or height; at least 1x1 is kept.
    target = target.expandedTo(QSize(1, 1));
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (mode == Qt::KeepAspectRatioByExpanding) {
        // Only the part that shows in the box is kept: a tile holds no more than it draws.
        const QSize shown = box.boundedTo(target);
        if (shown != target)
            image = image.copy(QRect(QPoint((target.width() - shown.width()) / 2,
                                            (target.height() - shown.height()) / 2),
                                     shown));
    }
    // The formats the painter draws without converting.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    return image;
}

bool JsonCacheManager::isFresh(const DiskEntry& entry) const {
    // Age counts from the file's modification time with a strict comparison, so a file exactly 30
    // days old is already stale.
    return QDateTime::currentMSecsSinceEpoch() - entry.fetchedMs < kMaxAgeDays * kDayMs;
}

void JsonCacheManager::touch(const QString& name) {
    if (const auto it = files_.find(name); it != files_.end()) {
        it->used = ++lastUse_;
        // The wall-clock time is kept for the next store(), which writes it as the file's access
        // time.
        unflushedUse_.insert(name, QDateTime::currentMSecsSinceEpoch());
    }
}

QStringList JsonCacheManager::evictFor(const QString& name) {
    QStringList victims;
    // With 201 files, one victim goes: the lowest `used` among files that are not the new one and
    // are neither being decoded nor downloaded. When every file is protected, the loop stops and
    // the folder may stay over the limit.
    while (files_.size() > kMaxFiles) {
        auto oldest = files_.end();
        for (auto it = files_.begin(); it != files_.end(); ++it) {
            if (it.key() == name || reading_.contains(it.key()) || fetching_.contains(it.key()))
                continue;
            if (oldest == files_.end() || it->used < oldest->used)
                oldest = it;
        }
        if (oldest == files_.end())
            break;
        victims.append(oldest.key());
        // The victim leaves every per-file record, so no later write touches a deleted file.
        keptStale_.remove(oldest.key());
        unflushedUse_.remove(oldest.key());
        files_.erase(oldest);
    }
    return victims;
}

void JsonCacheManager::forgetFile(const QString& name) {
    files_.remove(name);
    keptStale_.remove(name);
    unflushedUse_.remove(name);
    const QStringList names{name};
    // Nothing waits for it; the next write to the folder queues behind it.
    (void)QtConcurrent::run(&diskPool_, &removeFiles, folder_, names);
}

QString JsonCacheManager::memoryKey(const QUrl& url, QSize box, Qt::AspectRatioMode mode) {
    // Produces "<url>\n64x64/1" for a 64x64 box with KeepAspectRatio (enum value 1); each box and
    // mode is held separately.
    return urlKey(url) + u'\n' + QString::number(box.width()) + u'x' +
           QString::number(box.height()) + u'/' + QString::number(int(mode));
}

QString JsonCacheManager::nameFor(const QUrl& url) {
    // The SHA-1 hex of the encoded URL is 40 characters, so the name matches isCacheFileName() and
    // the index scan keeps it.
    return QString::fromLatin1(
               QCryptographicHash::hash(url.toEncoded(QUrl::FullyEncoded), QCryptographicHash::Sha1)
                   .toHex()) +
           QStringLiteral(".img");
}
