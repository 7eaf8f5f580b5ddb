#pragma once

#include <QPushButton>
#include <QUrl>

#include <functional>

// A text button in link colour that opens a web address in the default browser, then runs its
// optional action. When the browser cannot be started, the central handler shows
// "error__browser_could_not_launch" and the action does not run.
class LinkText : public QPushButton {
    Q_OBJECT
public:
    LinkText(const QString& text, QUrl url, std::function<void()> action = {},
             QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }

private:
    void openLink();

    QUrl url_;
    std::function<void()> action_;
};

// The web addresses the screens link to, on the two sites of the configuration
// ("PRODUCT_WEBSITE_URL", "MAKER_WEBSITE_URL").
namespace WebLinks {
QUrl passwordReset();
QUrl contact();
QUrl privacyPolicy();
} // namespace WebLinks
