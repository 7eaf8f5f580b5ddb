#pragma once

#include <QByteArray>
#include <QCache>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

// The one image cache of the program (despite its name, it caches pictures, not JSON): game icons
// and logos and the criteria icons all come through it. Pictures are fetched over http(s), kept as
// files in the cache folder (fetched again once 30 days old, at most 200 files, the least recently
// used go first) and held scaled in a bounded memory cache.
//
// Built for painting delegates: find() and request() answer from memory at once, and the loading
// (network, disk, decoding and scaling) runs in the background and ends in imageReady(). A picture
// that cannot be had (no http(s) URL, an error status, a body that is no image or too large, a
// time-out) answers "none" and is not fetched again in this run; nobody is alerted.
//
// Files of our own rather than QNetworkDiskCache: that one obeys the server's caching headers and
// evicts by bytes in order of fetching, while here the rule is a fixed age and a number of files
// evicted by last use.
class QNetworkAccessManager;

class JsonCacheManager : public QObject, public std::enable_shared_from_this<JsonCacheManager> {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 200;
    static constexpr int kMaxAgeDays = 30;
    // Far above any icon or logo; a larger answer is refused as it arrives.
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
    // The whole exchange, redirects included.
    static constexpr int kFetchTimeoutMs = 30000;
    // Scaled images held in memory, in bytes: a few screens of tiles, whatever the catalogue's
    // size (some 130 tile pictures at 1400x800). A scroll through the whole catalogue fills it,
    // and the home screen may grow by no more than 20 MB over one.
    static constexpr qsizetype kMemoryBytes = 16 * 1024 * 1024;
    // A scaled image is never larger than this many pixels (16 MB), so any one fits in memory.
    static constexpr qint64 kMaxScaledPixels = 2048 * 2048;

    // What a painting delegate shows for one picture.
    struct Lookup {
        enum class Status {
            Loading, // not in memory yet: paint a placeholder and wait for imageReady()
            Ready,   // `image` is the scaled picture
            None,    // there is no picture: paint "NO IMAGE"
        };
        Status status = Status::Loading;
        QImage image;
    };

    // Created on first use.
    static JsonCacheManager& instance();
    // Tests: the next instance() is a fresh cache over the folder of the per-user folders then in
    // use, as in a new run of the program. Loads still running finish on the old one.
    static void resetForTesting();
    // Tests: another limit for fetches started from now on; 0 or less restores the delivered one.
    static void setFetchTimeoutForTesting(int ms);

    ~JsonCacheManager() override;

    // The picture at `url` scaled for `box` (device pixels) by `mode`: KeepAspectRatio fits it
    // inside the box (to scale it to a width alone, give the box a large height);
    // KeepAspectRatioByExpanding covers the box and keeps only its centre, cut to the box;
    // IgnoreAspectRatio stretches it to the box. Memory only: no network, no disk, no decoding, so
    // it is safe to call while painting.
    Lookup find(const QUrl& url, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
    // find(), and when the answer is Loading, starts loading the picture unless that is already
    // running; imageReady(url) follows when it has been settled.
    Lookup request(const QUrl& url, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
    // The scaled picture, loaded first when it is not in memory; a null image for none. However
    // many ask at once, each URL is fetched once and each size decoded once.
    QCoro::Task<QImage> image(QUrl url, QSize box, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

    QString folder() const { return folder_; }
    // Where the picture of `url` is kept on disk (whether or not it is there).
    QString fileFor(const QUrl& url) const;
    // Bytes of scaled images held in memory now, and the most it holds.
    qsizetype memoryCost() const { return memory_.totalCost(); }
    qsizetype memoryLimit() const { return memory_.maxCost(); }

signals:
    // The answer for `url` (at some size) is settled: find() now gives Ready or None for it.
    void imageReady(const QUrl& url);

private:
    // The file of one picture on disk, as the index in memory knows it.
    struct DiskEntry {
        qint64 fetchedMs = 0; // the file's modification time
        quint64 used = 0;     // order of last use: higher is more recent
    };
    using DiskIndex = QHash<QString, DiskEntry>;
    // A scaled image in memory, with the file it came from.
    struct Held {
        QImage image;
        QString name;
    };
    // The encoded picture: the bytes of a fresh download, else the file that holds it.
    struct Source {
        QByteArray bytes;
        QString path;
        bool isNull() const { return bytes.isEmpty() && path.isEmpty(); }
    };

    JsonCacheManager(QString folder, QNetworkAccessManager& network);

    QCoro::Task<QImage> load(QUrl url, QSize box, Qt::AspectRatioMode mode);
    QCoro::Task<void> ensureIndex();
    QCoro::Task<Source> source(QUrl url);
    QCoro::Task<Source> fetchAndStore(QUrl url);
    // The body of a successful answer; throws TransportException.
    QCoro::Task<QByteArray> download(QUrl url, int timeoutMs);
    // Reads (from a file) and decodes the picture and scales it into `box`; runs on a worker
    // thread. A null image when it is no picture.
    static QImage decode(Source source, QSize box, Qt::AspectRatioMode mode);

    bool isFresh(const DiskEntry& entry) const;
    void touch(const QString& name);
    // Files to delete so that one more fits, least recently used first; taken out of the index.
    QStringList evictFor(const QString& name);
    void forgetFile(const QString& name);

    static QString memoryKey(const QUrl& url, QSize box, Qt::AspectRatioMode mode);
    static QString nameFor(const QUrl& url);

    QString folder_;
    QCache<QString, Held> memory_;
    // Scaled images being made, by memory key; every asker awaits the same one.
    QHash<QString, QFuture<QImage>> decoding_;
    // Downloads running, by file name.
    QHash<QString, QFuture<Source>> fetching_;
    // Files being read by a decode: never evicted meanwhile.
    QHash<QString, int> reading_;
    // URLs (fully encoded) without a picture in this run.
    QSet<QString> failed_;
    // Files past their age whose new fetch failed: kept in use for this run.
    QSet<QString> keptStale_;

    QNetworkAccessManager& network_;
    DiskIndex files_;
    // Uses answered from memory since the last write to the folder, by file name: written then as
    // the files' access times, so a later run evicts by the same order.
    QHash<QString, qint64> unflushedUse_;
    bool indexed_ = false;
    std::optional<QFuture<DiskIndex>> indexing_;
    quint64 lastUse_ = 0;

    // Writes and deletions one after another, in the order they were asked for, so a file deleted
    // by eviction and written again by a new fetch ends up written.
    QThreadPool diskPool_;
    // Decoding and scaling, beside the program's other worker threads.
    QThreadPool decodePool_;
};
