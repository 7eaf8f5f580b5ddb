// The tests' own way of running a coroutine to its end: results, failures, and a task that is
// given up on but ends later.

#include "support/task_runner.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> answerAfter(std::chrono::milliseconds pause, int answer,
                             std::shared_ptr<bool> ended) {
    co_await QCoro::sleepFor(pause);
    *ended = true;
    co_return answer;
}

QCoro::Task<void> failAfter(std::chrono::milliseconds pause) {
    co_await QCoro::sleepFor(pause);
    throw std::runtime_error("failed on purpose");
}
} // namespace

class TaskRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void returnsResultAndRethrowsFailure() {
        auto ended = std::make_shared<bool>(false);
        QCOMPARE(TestSupport::runTask(answerAfter(10ms, 42, ended)), 42);
        QVERIFY(*ended);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TestSupport::runTask(failAfter(10ms)));
    }

    // A task given up on goes on running; when it ends it must not touch the runner that has
    // returned, nor the one that runs next in its place.
    void taskGivenUpOnEndsHarmlessly() {
        auto late = std::make_shared<bool>(false);
        QVERIFY_THROWS_EXCEPTION(TestSupport::TaskTimeout,
                                 TestSupport::runTask(answerAfter(150ms, 1, late), 20));
        QVERIFY(!*late);

        auto next = std::make_shared<bool>(false);
        QCOMPARE(TestSupport::runTask(answerAfter(400ms, 2, next)), 2);
        QVERIFY(*late);
        QVERIFY(*next);
    }
};

QTEST_GUILESS_MAIN(TaskRunnerTest)
#include "task_runner_test.moc"
