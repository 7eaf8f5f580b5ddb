#pragma once

#include <QObject>

#include <memory>

// Tells when the system's network may have come back: Qt's network information where the system
// offers a backend for it (on Linux, NetworkManager or GLib), else on Windows each change of the
// system's address table (a cable plugged in, a network joined). Elsewhere without a backend it
// tells nothing.
class NetworkChangeWatcher : public QObject {
    Q_OBJECT
public:
    explicit NetworkChangeWatcher(QObject* parent = nullptr);
    ~NetworkChangeWatcher() override;

signals:
    void networkMayBeBack();

private:
    // Qt's network information; false when the system has no backend.
    bool watchReachability();

    struct Native;
    std::unique_ptr<Native> native_;
};
