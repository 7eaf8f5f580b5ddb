// The system's headers first, in the order they need: the address table's notifications want
// Winsock's declarations before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>

#include "support/network_change.h"

#include <QWinEventNotifier>

struct NetworkChangeWatcher::Native {
    OVERLAPPED overlapped{};
    HANDLE handle = nullptr;
    QWinEventNotifier* notifier = nullptr;

    // Asks to be told of the next change of the address table.
    bool arm() {
        ResetEvent(overlapped.hEvent);
        handle = nullptr;
        const DWORD result = NotifyAddrChange(&handle, &overlapped);
        return result == ERROR_IO_PENDING || result == NO_ERROR;
    }
};

NetworkChangeWatcher::NetworkChangeWatcher(QObject* parent) : QObject(parent) {
    if (watchReachability())
        return;
    auto native = std::make_unique<Native>();
    native->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!native->overlapped.hEvent)
        return;
    if (!native->arm()) {
        CloseHandle(native->overlapped.hEvent);
        return;
    }
    native->notifier = new QWinEventNotifier(native->overlapped.hEvent, this);
    connect(native->notifier, &QWinEventNotifier::activated, this, [this] {
        emit networkMayBeBack();
        if (native_ && !native_->arm())
            native_->notifier->setEnabled(false);
    });
    native_ = std::move(native);
}

NetworkChangeWatcher::~NetworkChangeWatcher() {
    if (!native_)
        return;
    native_->notifier->setEnabled(false);
    CancelIPChangeNotify(&native_->overlapped);
    CloseHandle(native_->overlapped.hEvent);
}
