/*
 * Builds alert dialogs over the overlay host of a given widget, and makes fixed-size spacer
 * widgets. showAlert wraps plain text in a centred, word-wrapped 16-pixel label and hands it to
 * showWidgetAlert. showWidgetAlert finds the host, creates and opens the dialog, and returns it.
 */
#include "utils.h"

#include "view/component/my_alert_dialog.h"
#include "view/component/overlay_host.h"

#include <QLabel>

#include <algorithm>

namespace utils {

MyAlertDialog* showAlert(const QString& text, QWidget* context) {
    if (!context)
        return nullptr;
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("alertText"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(40, 0, 40, 0);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    return showWidgetAlert(label, context, std::nullopt, std::nullopt, 400, 200);
}

MyAlertDialog* showWidgetAlert(QWidget* content, QWidget* context, std::optional<QString> title,
                               std::optional<QString> subTitle, std::optional<int> width,
                               std::optional<int> height, std::function<void()> closeAction) {
    QWidget* host = OverlayHost::of(context);
    // Without a host the content is deleted later rather than left without an owner, and the
    // caller gets null.
    if (!host) {
        if (content)
            content->deleteLater();
        return nullptr;
    }
    auto* dialog = new MyAlertDialog(content, host, std::move(title), std::move(subTitle), width,
                                     height, std::move(closeAction));
    dialog->open();
    return dialog;
}

QWidget* spacer(int width, int height) {
    auto* widget = new QWidget;
    // Negative sizes are clamped to 0; spacer(-5, 10) gives 0 x 10.
    widget->setFixedSize(std::max(0, width), std::max(0, height));
    return widget;
}

} // namespace utils
