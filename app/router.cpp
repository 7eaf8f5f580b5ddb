#include "router.h"

#include "view/component/modal_barrier.h"
#include "view/component/overlay_host.h"

#include <QStackedWidget>
#include <QUrl>

Router& Router::instance() {
    static Router router;
    return router;
}

void Router::setRoutes(std::vector<Route> routes) {
    routes_ = std::move(routes);
}

void Router::attach(QStackedWidget* navigator) {
    navigator_ = navigator;
    location_.clear();
}

void Router::detach() {
    navigator_.clear();
    location_.clear();
}

bool Router::hasContext() const {
    return navigator_ && navigator_->currentWidget();
}

QWidget* Router::currentPage() const {
    return navigator_ ? navigator_->currentWidget() : nullptr;
}

void Router::go(const QString& location) {
    if (!navigator_ || routes_.empty())
        return;
    // Failures that arrive together send the same location more than once; the screen a person
    // may already be typing into stays.
    if (location == location_ && navigator_->currentWidget())
        return;
    const QUrl url(location);
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    auto route = std::find_if(routes_.begin(), routes_.end(),
                              [&](const Route& candidate) { return candidate.path == path; });
    if (route == routes_.end())
        route = std::find_if(routes_.begin(), routes_.end(),
                             [](const Route& candidate) { return candidate.path == u'/'; });
    if (route == routes_.end())
        return;

    QWidget* previous = navigator_->currentWidget();
    // Before the new screen exists, so what it shows and what is raised after this call stay.
    if (route->dismissesDialogs && previous)
        ModalBarrier::dismissAll(OverlayHost::of(navigator_));
    QWidget* page = route->build(QUrlQuery(url));
    navigator_->addWidget(page);
    navigator_->setCurrentWidget(page);
    if (previous) {
        navigator_->removeWidget(previous);
        previous->deleteLater();
    }
    location_ = location;
    emit locationChanged(location_);
}
