// Waiting for a signal with a time-out: the signal, the time-out, a sender that goes away, and
// both landing in the same turn of the event loop.

#include "support/async.h"
#include "support/signal_wait.h"
#include "support/task_runner.h"

#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {
class Sender : public QObject {
    Q_OBJECT
signals:
    void done(int value);
};

// Counts how often the waiting coroutine resumed and what it learned.
struct Outcome {
    int resumed = 0;
    bool emitted = false;
};

QCoro::Task<void> waitInto(Sender* sender, std::chrono::milliseconds timeout,
                           std::shared_ptr<Outcome> outcome) {
    outcome->emitted = co_await Async::waitForSignal(sender, &Sender::done, timeout);
    ++outcome->resumed;
}
} // namespace

class SignalWaitTest : public QObject {
    Q_OBJECT

private slots:
    void signalOrTimeout_data() {
        QTest::addColumn<int>("emitAfterMs");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("signal first") << 5 << true;
        QTest::newRow("time-out first") << -1 << false;
    }
    void signalOrTimeout() {
        QFETCH(int, emitAfterMs);
        QFETCH(bool, emitted);
        Sender sender;
        auto outcome = std::make_shared<Outcome>();
        Async::startDetached(waitInto(&sender, 40ms, outcome));
        if (emitAfterMs >= 0)
            QTimer::singleShot(emitAfterMs, &sender, [&sender] { emit sender.done(1); });
        QTRY_COMPARE(outcome->resumed, 1);
        QCOMPARE(outcome->emitted, emitted);
        // A late signal after the time-out changes nothing.
        emit sender.done(2);
        QTest::qWait(60);
        QCOMPARE(outcome->resumed, 1);
    }

    // The time-out is overdue when the signal comes, in the same turn of the event loop, in
    // either order: the waiting coroutine resumes once, and nothing touches it afterwards.
    void signalAndTimeoutInOneTurn_data() {
        QTest::addColumn<bool>("signalPosted");
        QTest::newRow("signal from a timer callback") << false;
        QTest::newRow("signal from a posted call") << true;
    }
    void signalAndTimeoutInOneTurn() {
        QFETCH(bool, signalPosted);
        for (int round = 0; round < 5; ++round) {
            Sender sender;
            auto outcome = std::make_shared<Outcome>();
            Async::startDetached(waitInto(&sender, 20ms, outcome));
            if (signalPosted) {
                QThread::msleep(60);
                QMetaObject::invokeMethod(
                    &sender, [&sender] { emit sender.done(1); }, Qt::QueuedConnection);
            } else {
                QTimer::singleShot(0, &sender, [&sender] {
                    QThread::msleep(60);
                    emit sender.done(1);
                });
            }
            QTRY_COMPARE(outcome->resumed, 1);
            QTest::qWait(40);
            QCOMPARE(outcome->resumed, 1);
        }
    }

    void withoutTimeLimit() {
        Sender sender;
        auto outcome = std::make_shared<Outcome>();
        Async::startDetached(waitInto(&sender, -1ms, outcome));
        QTest::qWait(30);
        QCOMPARE(outcome->resumed, 0);
        emit sender.done(1);
        QTRY_COMPARE(outcome->resumed, 1);
        QVERIFY(outcome->emitted);
    }

    void senderDestroyedEndsTheWait() {
        auto sender = std::make_unique<Sender>();
        auto outcome = std::make_shared<Outcome>();
        Async::startDetached(waitInto(sender.get(), 10000ms, outcome));
        sender.reset();
        QTRY_COMPARE(outcome->resumed, 1);
        QVERIFY(!outcome->emitted);
    }
};

QTEST_GUILESS_MAIN(SignalWaitTest)
#include "signal_wait_test.moc"
