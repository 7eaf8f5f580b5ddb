/*
 * Opens an address through a replaceable handler held in a function-local static; while no handler
 * is set, Qt's desktop services open it.
 */
#include "url_opener.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& handlerStorage() {
    static std::function<bool(const QUrl&)> handler;
    return handler;
}
} // namespace

bool UrlOpener::open(const QUrl& url) {
    if (const auto& handler = handlerStorage())
        return handler(url);
    return QDesktopServices::openUrl(url);
}

void UrlOpener::setHandler(std::function<bool(const QUrl&)> handler) {
    handlerStorage() = std::move(handler);
}
