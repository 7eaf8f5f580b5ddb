/*
 * Ties the watcher to Qt's network information, loading the default backend when none is loaded
 * yet. It emits networkMayBeBack whenever reachability turns to Online or Site, and the other
 * states emit nothing.
 */
#include "support/network_change.h"

#include <QNetworkInformation>

bool NetworkChangeWatcher::watchReachability() {
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return false;
    QNetworkInformation* information = QNetworkInformation::instance();
    // Returning false here makes the Windows constructor fall back on the address table's
    // notifications.
    if (!information->supports(QNetworkInformation::Feature::Reachability))
        return false;
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online ||
                    reachability == QNetworkInformation::Reachability::Site)
                    emit networkMayBeBack();
            });
    return true;
}
