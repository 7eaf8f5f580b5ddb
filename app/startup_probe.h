#pragma once

#include <QObject>
#include <QString>

// Start-up measurement for bench/: with TOVALIN_STARTUP_PROBE set to a location ("/login", "/"),
// the first frame the window puts on screen while that location is shown prints
// "tovalin-startup-probe <steady clock, ns> <CPU time, ns>" on standard error
// (`FirstFrame::probeLine`) and ends the process with code 0.
// Without the variable nothing is installed.
class StartupProbe : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVariable = "TOVALIN_STARTUP_PROBE";

    // Installs the probe when the variable is set.
    static void installFromEnvironment();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StartupProbe(QString location);
    void report();

    QString location_;
    bool reported_ = false;
};
