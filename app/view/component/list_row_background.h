#pragma once

class QPainter;
class QStyleOptionViewItem;

// The ground of a pressable row in the dialogs' lists (players, notices): darker while pressed,
// lighter under the mouse or with the keyboard's focus. The focused row is marked only once the
// keyboard is in use: on opening, the first row holds the focus and must not look chosen.
namespace ListRowBackground {
void paint(QPainter& painter, const QStyleOptionViewItem& option);
} // namespace ListRowBackground
