/*
 * Off Windows only Qt's network information is tried, and if it fails the watcher never emits
 * anything.
 */
#include "support/network_change.h"

struct NetworkChangeWatcher::Native {};

NetworkChangeWatcher::NetworkChangeWatcher(QObject* parent) : QObject(parent) {
    watchReachability();
}

NetworkChangeWatcher::~NetworkChangeWatcher() = default;
