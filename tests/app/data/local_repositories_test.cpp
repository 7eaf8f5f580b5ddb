// The installation records and the players' launch queues over a real encrypted store: what is
// stored under which key, round trips, order, and damaged entries.

#include "app/data/counting_key_provider.h"
#include "data/repository/bookmark_repository_impl.h"
#include "data/repository/saved_game_binary_repository_impl.h"
#include "domain/exception/type_failure.h"
#include "support/dot_env.h"
#include "support/task_runner.h"
#include "support/temporary_store.h"

#include <QTest>

#include <memory>

namespace {
// The binary path derives from the id, so 7 gives "/data/7-game"; equal arguments give equal
// records, which lets the tests compare whole values.
SavedGameBinary record(qint64 gameId, const QString& version) {
    SavedGameBinary saved;
    saved.id = gameId;
    saved.version = Version::parse(version);
    saved.binaryPath = u"/data/" + QString::number(gameId) + u"-game";
    return saved;
}
} // namespace

class LocalRepositoriesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryStore> settings_;

    // Reads the raw value under the "local::" prefix the repositories use, giving "-" when the key
    // is absent so absence can be compared as a string.
    QString stored(const QString& key) {
        return TestSupport::runTask(settings_->store().read(u"local::" + key))
            .value_or(QStringLiteral("-"));
    }

private slots:
    // A fresh temporary store for each test; the repositories, built without arguments in each
    // test, are expected to use it.
    void init() {
        settings_ = std::make_unique<TestSupport::TemporaryStore>(
            [](const QString& keyPath) { return std::make_shared<CountingKeyProvider>(keyPath); });
        dotenv().loadFromString(QStringLiteral("APP_ENVIRONMENT=local"));
    }

    void cleanup() {
        settings_.reset();
        dotenv().clear();
    }

    void installationRecords() {
        SavedGameBinaryRepositoryImpl repository;
        // An unknown game gives an empty optional, not an exception.
        QCOMPARE(TestSupport::runTask(repository.findByGameId(7)), std::nullopt);

        TestSupport::runTask(repository.save(record(7, QStringLiteral("1.2.0"))));
        TestSupport::runTask(repository.save(record(3, QStringLiteral("0.9.1"))));
        // The stored JSON uses snake_case names in the order id, version, binary_path.
        QCOMPARE(
            stored(QStringLiteral("saved_game_binary.7")),
            QStringLiteral("{\"id\":7,\"version\":\"1.2.0\",\"binary_path\":\"/data/7-game\"}"));
        QCOMPARE(TestSupport::runTask(repository.findByGameId(7)),
                 std::optional(record(7, QStringLiteral("1.2.0"))));

        // In the order asked for; games without a record are left out.
        const QList<SavedGameBinary> found =
            TestSupport::runTask(repository.findByGameIds({3, 5, 7}));
        // The ids were asked as 3, 5, 7; game 5 has no record and is left out, and the other two
        // keep the asked order.
        QCOMPARE(found, (QList<SavedGameBinary>{record(3, QStringLiteral("0.9.1")),
                                                record(7, QStringLiteral("1.2.0"))}));

        // A newer installation replaces the record; removing leaves the others.
        TestSupport::runTask(repository.save(record(7, QStringLiteral("1.3.0"))));
        QCOMPARE(TestSupport::runTask(repository.findByGameId(7))->version,
                 Version::parse(QStringLiteral("1.3.0")));
        TestSupport::runTask(repository.remove(7));
        QCOMPARE(TestSupport::runTask(repository.findByGameId(7)), std::nullopt);
        // Removal deletes the stored key itself, not just its content.
        QCOMPARE(stored(QStringLiteral("saved_game_binary.7")), QStringLiteral("-"));
        QVERIFY(TestSupport::runTask(repository.findByGameId(3)));
    }

    // Reconciling a catalogue of thousands of games reads their records in one go: the store
    // looks at its file once for the batch, not once per game.
    void manyRecordsInOneReading() {
        SavedGameBinaryRepositoryImpl repository;
        TestSupport::runTask(repository.save(record(900, QStringLiteral("2.0.0"))));
        TestSupport::runTask(repository.save(record(12, QStringLiteral("1.0.0"))));
        QList<qint64> ids;
        for (qint64 id = 1; id <= 1000; ++id)
            ids.append(id);
        // The counter is read before the batch so the difference counts only this call: 1000 ids
        // must cost exactly one file check.
        const int checksBefore = settings_->store().fileChecksForTesting();
        const QList<SavedGameBinary> found = TestSupport::runTask(repository.findByGameIds(ids));
        QCOMPARE(found, (QList<SavedGameBinary>{record(12, QStringLiteral("1.0.0")),
                                                record(900, QStringLiteral("2.0.0"))}));
        QCOMPARE(settings_->store().fileChecksForTesting() - checksBefore, 1);

        // A damaged record in the batch fails it, as it fails its own reading.
        TestSupport::runTask(settings_->store().write(QStringLiteral("local::saved_game_binary.5"),
                                                      QStringLiteral("{not json")));
        // Id 5 lies within 1 to 1000, so the damaged entry is part of this batch.
        QVERIFY_THROWS_EXCEPTION(TypeFailure, TestSupport::runTask(repository.findByGameIds(ids)));
    }

    void launchQueues() {
        BookmarkRepositoryImpl repository;
        // A player without a bookmark gets an empty one, stored at once.
        const Bookmark created = TestSupport::runTask(repository.findOrCreateByAppUserId(201));
        QCOMPARE(created.appUserId, 201);
        QVERIFY(created.gameIds.isEmpty());
        // findOrCreate writes the empty bookmark at once rather than only returning it.
        QCOMPARE(stored(QStringLiteral("bookmark.201")),
                 QStringLiteral("{\"app_user_id\":201,\"game_ids\":[]}"));

        TestSupport::runTask(repository.save(202, {12, 4, 9}));
        TestSupport::runTask(repository.save(201, {5}));
        // The list keeps the order it was saved in, 12, 4, 9, not sorted.
        QCOMPARE(TestSupport::runTask(repository.findOrCreateByAppUserId(202)).gameIds,
                 (QList<qint64>{12, 4, 9}));
        QCOMPARE(TestSupport::runTask(repository.findOrCreateByAppUserId(201)).gameIds,
                 QList<qint64>{5});
        TestSupport::runTask(repository.save(202, {}));
        // Saving an empty list keeps the entry, with an empty array, rather than removing it.
        QCOMPARE(stored(QStringLiteral("bookmark.202")),
                 QStringLiteral("{\"app_user_id\":202,\"game_ids\":[]}"));
    }

    void damagedEntriesFailAsTypeFailures() {
        TestSupport::runTask(settings_->store().write(QStringLiteral("local::saved_game_binary.4"),
                                                      QStringLiteral("{not json")));
        // Valid JSON with a string where a number is expected; like the unparsable entry above, it
        // must surface as TypeFailure.
        TestSupport::runTask(settings_->store().write(QStringLiteral("local::bookmark.201"),
                                                      QStringLiteral("{\"app_user_id\":\"x\"}")));
        SavedGameBinaryRepositoryImpl installations;
        BookmarkRepositoryImpl bookmarks;
        QVERIFY_THROWS_EXCEPTION(TypeFailure, TestSupport::runTask(installations.findByGameId(4)));
        QVERIFY_THROWS_EXCEPTION(TypeFailure,
                                 TestSupport::runTask(bookmarks.findOrCreateByAppUserId(201)));
    }
};

QTEST_GUILESS_MAIN(LocalRepositoriesTest)
#include "local_repositories_test.moc"
