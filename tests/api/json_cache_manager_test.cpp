// The image cache against the demo service: one fetch per picture however many ask, the files on
// disk across runs (age, eviction by last use), pictures that cannot be had, decoding off the UI
// thread and the bound on memory.

#include "api_test_environment.h"

#include "data/json_cache_manager.h"
#include "support/async.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using Status = JsonCacheManager::Lookup::Status;

JsonCacheManager& cache() {
    return JsonCacheManager::instance();
}

QImage load(const QUrl& url, QSize box) {
    return TestSupport::runTask(cache().image(url, box));
}

// Awaits every task; they all started (and asked) before the first wait.
QCoro::Task<QList<QImage>> awaitAll(std::vector<QCoro::Task<QImage>> tasks) {
    QList<QImage> images;
    for (auto& task : tasks)
        images.append(co_await std::move(task));
    co_return images;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

int fileCount(const QString& folder) {
    return int(QDir(folder).entryList(QDir::Files | QDir::Hidden).size());
}

// How the service answers the picture of a no-image case.
enum class Answer { Own, NotImage, ServerError, AnnouncedTooLong, EndlessTooLong, Trickle };
} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Qt::AspectRatioMode)

class JsonCacheManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    QStringList failures_;

    DevServer& server() { return env_->server(); }
    QUrl url(const QString& path) const { return QUrl(env_->baseUrl() + path); }
    static QString iconPath(int gameId) { return u"/images/games/%1/icon.png"_s.arg(gameId); }
    qsizetype fetches(const QString& path) { return server().requests(u"GET"_s, path).size(); }

private slots:
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        JsonCacheManager::resetForTesting();
        failures_.clear();
        Async::setFailureHandler(
            [this](std::exception_ptr error) { failures_.append(Async::describe(error)); });
    }
    void cleanup() {
        JsonCacheManager::resetForTesting();
        JsonCacheManager::setFetchTimeoutForTesting(0);
        env_.reset();
        QVERIFY2(failures_.isEmpty(), qPrintable(failures_.join(u'\n')));
    }

    // Twelve tiles and a dialog asking for one picture at two sizes at once: one request.
    void concurrentAskersShareOneFetch() {
        const QUrl icon = url(iconPath(1));
        QSignalSpy ready(&cache(), &JsonCacheManager::imageReady);
        QCOMPARE(cache().request(icon, QSize(64, 36)).status, Status::Loading);
        std::vector<QCoro::Task<QImage>> tasks;
        for (int i = 0; i < 12; ++i)
            tasks.push_back(cache().image(icon, i % 2 ? QSize(64, 36) : QSize(128, 1000)));
        QCOMPARE(cache().request(icon, QSize(128, 1000)).status, Status::Loading);

        const QList<QImage> images = TestSupport::runTask(awaitAll(std::move(tasks)));
        for (int i = 0; i < images.size(); ++i)
            QCOMPARE(images[i].size(), i % 2 ? QSize(36, 36) : QSize(128, 128));
        QCOMPARE(fetches(iconPath(1)), 1);
        QVERIFY(QFile::exists(cache().fileFor(icon)));
        // One settled load per size, each a repaint of the tiles showing the picture.
        QCOMPARE(ready.size(), 2);
        QCOMPARE(ready.first().first().toUrl(), icon);
        const JsonCacheManager::Lookup found = cache().request(icon, QSize(64, 36));
        QCOMPARE(found.status, Status::Ready);
        QCOMPARE(found.image, images[1]);
    }

    // The demo icons are 256 x 256.
    void scaling_data() {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<Qt::AspectRatioMode>("mode");
        QTest::addColumn<QSize>("size");
        QTest::newRow("inside the box") << QSize(64, 36) << Qt::KeepAspectRatio << QSize(36, 36);
        QTest::newRow("to a width") << QSize(160, 100000) << Qt::KeepAspectRatio << QSize(160, 160);
        QTest::newRow("covering the box, cut to it")
            << QSize(64, 36) << Qt::KeepAspectRatioByExpanding << QSize(64, 36);
        QTest::newRow("stretched") << QSize(64, 36) << Qt::IgnoreAspectRatio << QSize(64, 36);
        QTest::newRow("no larger than 2048 x 2048")
            << QSize(100000, 100000) << Qt::KeepAspectRatio << QSize(2048, 2048);
    }
    void scaling() {
        QFETCH(QSize, box);
        QFETCH(Qt::AspectRatioMode, mode);
        QFETCH(QSize, size);
        const QUrl icon = url(iconPath(4));
        const QImage image = TestSupport::runTask(cache().image(icon, box, mode));
        QCOMPARE(image.size(), size);
        QCOMPARE(cache().find(icon, box, mode).image, image);
        if (mode == Qt::KeepAspectRatioByExpanding) {
            // The middle of the picture scaled to the box's width.
            const QImage whole = load(icon, QSize(box.width(), 100000));
            QCOMPARE(image, whole.copy(0, (whole.height() - size.height()) / 2, size.width(),
                                       size.height()));
        }
    }

    // A new run of the program takes the file on disk without asking the service.
    void laterRunReadsFromDisk() {
        const QUrl icon = url(iconPath(2));
        const QImage first = load(icon, QSize(96, 96));
        QVERIFY(!first.isNull());
        JsonCacheManager::resetForTesting();
        QCOMPARE(cache().find(icon, QSize(96, 96)).status, Status::Loading);
        QCOMPARE(load(icon, QSize(96, 96)), first);
        QVERIFY(!load(icon, QSize(48, 48)).isNull());
        QCOMPARE(fetches(iconPath(2)), 1);
    }

    void entryOlderThanThirtyDaysIsFetchedAgain_data() {
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<int>("fetched");
        QTest::newRow("29 days: kept") << 29 << 1;
        QTest::newRow("31 days: fetched again") << 31 << 2;
    }
    void entryOlderThanThirtyDaysIsFetchedAgain() {
        QFETCH(int, ageDays);
        QFETCH(int, fetched);
        const QUrl icon = url(iconPath(3));
        QVERIFY(!load(icon, QSize(64, 64)).isNull());
        setModified(cache().fileFor(icon), QDateTime::currentDateTimeUtc().addDays(-ageDays));
        JsonCacheManager::resetForTesting();
        QVERIFY(!load(icon, QSize(64, 64)).isNull());
        QCOMPARE(fetches(iconPath(3)), fetched);
        const QDateTime modified = QFileInfo(cache().fileFor(icon)).lastModified();
        QCOMPARE(modified.daysTo(QDateTime::currentDateTime()) > 1, ageDays < 30);
    }

    // 200 files at most; a new one takes the place of the least recently used, in this run (a
    // picture answered from memory counts as used) and in the next one.
    void leastRecentlyUsedFileIsEvicted() {
        DevScenario scenario;
        scenario.generatedGames = 300;
        server().setScenario(scenario);
        const int first = 1000;
        const auto icon = [&](int offset) { return url(iconPath(first + offset)); };
        for (int offset = 0; offset < JsonCacheManager::kMaxFiles; ++offset)
            QVERIFY(!load(icon(offset), QSize(16, 16)).isNull());
        QCOMPARE(fileCount(cache().folder()), JsonCacheManager::kMaxFiles);

        QCOMPARE(cache().find(icon(0), QSize(16, 16)).status, Status::Ready);
        QVERIFY(!load(icon(200), QSize(16, 16)).isNull());
        QCOMPARE(fileCount(cache().folder()), JsonCacheManager::kMaxFiles);
        QVERIFY(QFile::exists(cache().fileFor(icon(0))));
        QVERIFY(!QFile::exists(cache().fileFor(icon(1))));
        QVERIFY(QFile::exists(cache().fileFor(icon(2))));

        JsonCacheManager::resetForTesting();
        QVERIFY(!load(icon(201), QSize(16, 16)).isNull());
        QCOMPARE(fileCount(cache().folder()), JsonCacheManager::kMaxFiles);
        QVERIFY(QFile::exists(cache().fileFor(icon(0))));
        QVERIFY(!QFile::exists(cache().fileFor(icon(2))));
        QVERIFY(QFile::exists(cache().fileFor(icon(3))));
        QCOMPARE(fetches(iconPath(first)), 1);
    }

    // A picture that cannot be had answers "none" at once from then on, is not asked for again
    // in this run, leaves no file and alerts nobody.
    void noImage_data() {
        QTest::addColumn<QString>("target"); // a path of the service, or a whole URL
        QTest::addColumn<Answer>("answer");
        QTest::newRow("not found") << u"/images/games/99999/icon.png"_s << Answer::Own;
        QTest::newRow("server error") << u"/images/error.png"_s << Answer::ServerError;
        QTest::newRow("not an image") << u"/images/page.png"_s << Answer::NotImage;
        QTest::newRow("announced too long") << u"/images/huge.png"_s << Answer::AnnouncedTooLong;
        QTest::newRow("endless body") << u"/images/endless.png"_s << Answer::EndlessTooLong;
        QTest::newRow("too slow") << u"/images/slow.png"_s << Answer::Trickle;
        QTest::newRow("file URL") << u"file:///etc/hostname"_s << Answer::Own;
        QTest::newRow("ftp URL") << u"ftp://127.0.0.1/icon.png"_s << Answer::Own;
        QTest::newRow("no URL") << QString() << Answer::Own;
    }
    void noImage() {
        QFETCH(QString, target);
        QFETCH(Answer, answer);
        const bool served = target.startsWith(u'/');
        const QUrl picture = served ? url(target) : QUrl(target);
        const QByteArray validPng = png(QImage(8, 8, QImage::Format_RGB32));
        ScriptedAnswer scripted;
        scripted.contentType = "image/png";
        switch (answer) {
        case Answer::Own:
            break;
        case Answer::ServerError:
            scripted = ScriptedAnswer::error(500, "BOOM");
            break;
        case Answer::NotImage:
            scripted.contentType = "text/html";
            scripted.body = "<html><body>Moved</body></html>";
            break;
        case Answer::AnnouncedTooLong:
            scripted.body = validPng;
            scripted.announcedLength = JsonCacheManager::kMaxImageBytes + 1;
            // Sent slowly, so the connection stays open and the length alone refuses the answer.
            // A short body and a closed connection at once would be a body cut short, which Qt's
            // HTTP sends again by itself when the close comes before it has read the head.
            scripted.trickle = std::chrono::milliseconds(100);
            break;
        case Answer::EndlessTooLong:
            scripted.body = validPng;
            scripted.endless = true;
            break;
        case Answer::Trickle:
            scripted.body = validPng;
            scripted.trickle = std::chrono::milliseconds(100);
            JsonCacheManager::setFetchTimeoutForTesting(300);
            break;
        }
        if (answer != Answer::Own)
            server().setScriptedAnswer(u"GET"_s, target, scripted);

        QSignalSpy ready(&cache(), &JsonCacheManager::imageReady);
        QVERIFY(load(picture, QSize(64, 64)).isNull());
        QCOMPARE(cache().find(picture, QSize(64, 64)).status, Status::None);
        QCOMPARE(cache().request(picture, QSize(32, 32)).status, Status::None);
        QVERIFY(load(picture, QSize(128, 128)).isNull());
        QCOMPARE(fetches(target), served ? 1 : 0);
        QCOMPARE(fileCount(cache().folder()), 0);
        // Served pictures end in a settled answer that a view repaints; others never load.
        QCOMPARE(ready.size(), served ? 1 : 0);
    }

    // While a large picture is decoded and scaled, the UI thread goes on with its events.
    void decodingLeavesTheEventLoopFree() {
        QImage large(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < large.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(large.scanLine(y));
            for (int x = 0; x < large.width(); ++x)
                line[x] = qRgb(x % 256, y % 256, (x / 256) * 16);
        }
        ScriptedAnswer answer;
        answer.contentType = "image/png";
        answer.body = png(large);
        QVERIFY(answer.body.size() < JsonCacheManager::kMaxImageBytes);
        server().setScriptedAnswer(u"GET"_s, u"/images/large.png"_s, answer);
        const QUrl picture = url(u"/images/large.png"_s);
        QVERIFY(!load(picture, QSize(300, 200)).isNull());
        // From disk now: nothing but reading the file and decoding it is left to wait for.
        JsonCacheManager::resetForTesting();

        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(10);
        const QImage made = load(picture, QSize(600, 400));
        timer.stop();
        QCOMPARE(made.size(), QSize(600, 400));
        QCOMPARE(fetches(u"/images/large.png"_s), 1);
        // Decoding 24 million pixels on the UI thread would let no tick through.
        QVERIFY2(ticks >= 3, qPrintable(u"ticks: "_s + QString::number(ticks)));
    }

    // Scrolling through thousands of tiles: the memory held stays within its limit while every
    // picture is fetched once. The home screen may grow by 20 MB over a scroll through the whole
    // catalogue, and the pictures are what grows: at most 16 MiB of them.
    void memoryStaysWithinItsLimit() {
        constexpr qint64 kScrollBudget = 16 * 1024 * 1024;
        constexpr int kIcons = 20;
        constexpr int kSizes = 100;
        qint64 made = 0;
        for (int side = 100; side < 100 + kSizes; ++side) {
            for (int id = 1; id <= kIcons; ++id) {
                const QImage image = load(url(iconPath(id)), QSize(side, side));
                QCOMPARE(image.size(), QSize(side, side));
                made += image.sizeInBytes();
            }
        }
        QVERIFY(made > 4 * JsonCacheManager::kMemoryBytes);

        qint64 held = 0;
        int ready = 0;
        for (int side = 100; side < 100 + kSizes; ++side) {
            for (int id = 1; id <= kIcons; ++id) {
                const auto found = cache().find(url(iconPath(id)), QSize(side, side));
                if (found.status == Status::Ready) {
                    held += found.image.sizeInBytes();
                    ++ready;
                }
            }
        }
        QVERIFY2(held <= JsonCacheManager::kMemoryBytes, qPrintable(QString::number(held)));
        QVERIFY2(held <= kScrollBudget, qPrintable(QString::number(held)));
        QVERIFY(cache().memoryCost() <= cache().memoryLimit());
        QVERIFY(ready > 0 && ready < kIcons * kSizes);
        QCOMPARE(cache().find(url(iconPath(kIcons)), QSize(99 + kSizes, 99 + kSizes)).status,
                 Status::Ready);
        for (int id = 1; id <= kIcons; ++id)
            QCOMPARE(fetches(iconPath(id)), 1);
    }
};

QTEST_GUILESS_MAIN(JsonCacheManagerTest)
#include "json_cache_manager_test.moc"
