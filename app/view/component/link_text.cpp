/*
 * LinkText sends every click through openLink; WebLinks builds each address by joining a path to a
 * site base read from the dotenv configuration.
 */
#include "view/component/link_text.h"

#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "support/async.h"
#include "support/dot_env.h"
#include "url_opener.h"

namespace {
// With dotenv not initialised or the key absent the base is empty, so the result is the bare path,
// a relative URL that openLink reports as a failure. Trailing slashes are chopped so base and path
// meet at one slash.
QUrl onSite(const char* key, const QString& path) {
    const auto site =
        dotenv().isInitialized() ? dotenv().get(QString::fromLatin1(key)) : std::nullopt;
    QString base = site.value_or(QString());
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path);
}
} // namespace

LinkText::LinkText(const QString& text, QUrl url, std::function<void()> action, QWidget* parent)
    : QPushButton(text, parent), url_(std::move(url)), action_(std::move(action)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setStyleSheet(QStringLiteral("QPushButton { color: #4da3ff; border: none; background: "
                                 "transparent; text-decoration: underline; padding: 2px; }"
                                 "QPushButton:hover { color: #7fbcff; }"));
    connect(this, &QPushButton::clicked, this, &LinkText::openLink);
}

void LinkText::openLink() {
    // Invalid and relative URLs are reported like a browser that failed to start, and never reach
    // UrlOpener.
    if (!url_.isValid() || url_.isRelative() || !UrlOpener::open(url_)) {
        Async::reportFailure(std::make_exception_ptr(
            TovalinException(std::nullopt, S::current().error__browser_could_not_launch())));
        return;
    }
    // Runs only once the browser has opened.
    if (action_)
        action_();
}

QUrl WebLinks::passwordReset() {
    return onSite("PRODUCT_WEBSITE_URL", QStringLiteral("/password-reset/"));
}
QUrl WebLinks::contact() {
    return onSite("MAKER_WEBSITE_URL", QStringLiteral("/contact/"));
}
QUrl WebLinks::privacyPolicy() {
    return onSite("MAKER_WEBSITE_URL", QStringLiteral("/docs/privacy-policy.pdf"));
}
