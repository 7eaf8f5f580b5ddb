#pragma once

#include <QString>

#include <functional>
#include <optional>

class MyAlertDialog;
class QWidget;

// Dialog and layout helpers for code with or without a screen of its own.
namespace utils {
// An alert of 400 x 200 holding `text`, over the screen `context` belongs to. Null, and nothing
// shown, without a context.
MyAlertDialog* showAlert(const QString& text, QWidget* context);

// An alert holding `content` (owned by the dialog from here on; deleted at once when there is no
// context to show it over, and then null is returned).
MyAlertDialog* showWidgetAlert(QWidget* content, QWidget* context,
                               std::optional<QString> title = std::nullopt,
                               std::optional<QString> subTitle = std::nullopt,
                               std::optional<int> width = std::nullopt,
                               std::optional<int> height = std::nullopt,
                               std::function<void()> closeAction = {});

// An empty widget of exactly `width` x `height`, for spacing in layouts.
QWidget* spacer(int width = 0, int height = 0);
} // namespace utils
