// A replaced state holder publishes nothing more, lives exactly as long as its running operations,
// and the entry builds a fresh one on the next request.

#include "support/async.h"
#include "view/notifier/replaceable_entry.h"

#include <QCoroTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

class CountingHolder : public StateNotifier<int> {
public:
    CountingHolder() { ++alive; }
    ~CountingHolder() override { --alive; }

    // Waits, then counts one up; keeps the holder alive while it waits.
    QCoro::Task<void> slowIncrement(int milliseconds) {
        const auto keep = keepAlive();
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(milliseconds);
        co_await timer;
        update([](int& value) { ++value; });
    }

    static inline int alive = 0;
};

void deliverDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class ReplaceableEntryTest : public QObject {
    Q_OBJECT

    int built_ = 0;
    ReplaceableEntry<CountingHolder> entry() {
        return ReplaceableEntry<CountingHolder>([this] {
            ++built_;
            return StateNotifierBase::make<CountingHolder>();
        });
    }

private slots:
    void init() {
        built_ = 0;
        CountingHolder::alive = 0;
    }

    void oneHolderUntilReplaced() {
        auto holders = entry();
        QVERIFY(!holders.exists());
        QCOMPARE(holders.get(), holders.get());
        QCOMPARE(built_, 1);
        QPointer<CountingHolder> first = holders.get().get();

        holders.replace();
        QVERIFY(first->isRetired());
        deliverDeletes();
        // Nothing was running: gone at once.
        QVERIFY(first.isNull());
        QCOMPARE(CountingHolder::alive, 0);

        const auto second = holders.get();
        QCOMPARE(built_, 2);
        QVERIFY(!second->isRetired());
        QCOMPARE(second->state(), 0);
    }

    void replacedWhileAnOperationWaits() {
        auto holders = entry();
        QPointer<CountingHolder> old = holders.get().get();
        QSignalSpy oldChanges(old.data(), &StateNotifierBase::changed);
        Async::startDetached(holders.get()->slowIncrement(50));

        holders.replace();
        deliverDeletes();
        // The waiting operation still holds it.
        QVERIFY(!old.isNull());

        const auto fresh = holders.get();
        QSignalSpy freshChanges(fresh.get(), &StateNotifierBase::changed);
        Async::startDetached(fresh->slowIncrement(10));

        QTRY_COMPARE(CountingHolder::alive, 1);
        // The old operation ended without publishing and let go of the old holder.
        QVERIFY(old.isNull());
        QCOMPARE(oldChanges.size(), 0);
        QCOMPARE(fresh->state(), 1);
        QCOMPARE(freshChanges.size(), 1);
    }
};

QTEST_MAIN(ReplaceableEntryTest)
#include "replaceable_entry_test.moc"
