#include "support/game_process.h"

#include <windows.h>

struct GameProcess::Native {
    // Ends every process in it when its last handle closes.
    HANDLE job = nullptr;
    // Qt's own record of the started process, valid while the process is running.
    PROCESS_INFORMATION* started = nullptr;
};

GameProcess::GameProcess(QObject* parent) : QProcess(parent), native_(std::make_unique<Native>()) {
    native_->job = CreateJobObjectW(nullptr, nullptr);
    if (native_->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(native_->job, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(native_->job);
            native_->job = nullptr;
        }
    }
    setCreateProcessArgumentsModifier([native = native_.get()](CreateProcessArguments* arguments) {
        // Held until it is in the job, so nothing it starts can escape the job.
        if (native->job)
            arguments->flags |= CREATE_SUSPENDED;
        native->started = arguments->processInformation;
    });
}

GameProcess::~GameProcess() {
    if (native_->job)
        CloseHandle(native_->job);
    if (state() != NotRunning)
        waitForFinished(5000);
}

void GameProcess::startTree() {
    native_->started = nullptr;
    start();
    PROCESS_INFORMATION* const started = native_->started;
    if (!native_->job || state() == NotRunning || !started || !started->hThread)
        return;
    // Outside the job (a system that refuses nested jobs) the program still runs; only a stop
    // then ends the program alone.
    if (!AssignProcessToJobObject(native_->job, started->hProcess)) {
        CloseHandle(native_->job);
        native_->job = nullptr;
    }
    ResumeThread(started->hThread);
}

void GameProcess::stopTree() {
    if (native_->job)
        TerminateJobObject(native_->job, 1);
    else
        kill();
}
