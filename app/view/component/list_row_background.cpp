/*
 * Paints only a tint over the row's rect; a row neither pressed, hovered nor keyboard-focused is
 * left untouched.
 */
#include "view/component/list_row_background.h"

#include <QColor>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace {
constexpr QColor kHoverColor(0, 0, 0, 10);
constexpr QColor kPressedColor(0, 0, 0, 24);
} // namespace

void ListRowBackground::paint(QPainter& painter, const QStyleOptionViewItem& option) {
    // Pressed takes precedence, so a row under the clicking mouse shows the darker tint.
    if (option.state & QStyle::State_Sunken)
        painter.fillRect(option.rect, kPressedColor);
    else if ((option.state & QStyle::State_MouseOver) ||
             ((option.state & QStyle::State_HasFocus) &&
              (option.state & QStyle::State_KeyboardFocusChange)))
        painter.fillRect(option.rect, kHoverColor);
}
