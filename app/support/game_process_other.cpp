#include "support/game_process.h"

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

struct GameProcess::Native {};

GameProcess::GameProcess(QObject* parent) : QProcess(parent) {
    // The game leads a group of its own: its helpers, and whatever they start in turn, share it.
    setChildProcessModifier([] { ::setpgid(0, 0); });
}

GameProcess::~GameProcess() {
    if (state() != NotRunning) {
        stopTree();
        waitForFinished(5000);
    }
}

void GameProcess::startTree() {
    start();
}

void GameProcess::stopTree() {
    // The group bears the leader's id, which stays reserved while the leader has not been reaped.
    const qint64 leader = processId();
    if (leader > 0)
        ::kill(-static_cast<pid_t>(leader), SIGKILL);
}
