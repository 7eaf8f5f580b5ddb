#pragma once

#include <QProcess>

#include <memory>

// A game's program together with every process it starts, so that they can be ended together:
// the program leads its own process group on Unix, and runs in a job object on Windows, whose
// last handle (the launcher's) ends the whole job when the launcher ends, however it ends.
class GameProcess : public QProcess {
public:
    explicit GameProcess(QObject* parent = nullptr);
    // Ends whatever still runs of the tree.
    ~GameProcess() override;

    // Starts the program set with setProgram() and setArguments(), as QProcess::start() does.
    void startTree();
    // Ends the program and every process it started; the exit is reported as any other end.
    void stopTree();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};
