#pragma once

#include <QUrl>

#include <functional>

// Opens web addresses in the default browser. Tests put their own opener in place.
namespace UrlOpener {
// True when the browser was asked to open the address.
bool open(const QUrl& url);
void setHandler(std::function<bool(const QUrl&)> handler); // empty restores the default
} // namespace UrlOpener
