/*
 * Passes screen changes to the process router, dropping them until a screen is shown; one shared
 * instance serves the whole process.
 */
#include "navigation_service.h"

#include "router.h"

bool NavigationService::hasContext() const {
    return Router::instance().hasContext();
}

void NavigationService::navigateTo(const QString& location) {
    if (hasContext())
        Router::instance().go(location);
}

NavigationService& navigationService() {
    static NavigationService service;
    return service;
}
