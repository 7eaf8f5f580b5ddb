/*
 * Builds the column that a profile form fills. clear swaps in a fresh body widget inside a
 * margin-free outer layout. The add calls append sections, groups, widgets and buttons to that
 * body, and finish closes it with a gap and a stretch. Sections, groups and buttons are kept in
 * guarded lists so that relayout can size them from the current width; relayout runs on each
 * change of width and after clear, addButton and finish, and calls relayoutFor last for what a
 * subclass added itself.
 */
#include "view/component/profile/form_column.h"

#include "view/component/game/launch_button.h"
#include "view/component/profile/form_group.h"
#include "view/component/profile/form_section.h"
#include "view/component/tovalin_text_field.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Shares of the column's width: at a width of 1000 the side margins are 100, a section bar 800, a
// group margin 50, text 16 pixels and a button 400 wide.
constexpr double kMarginShare = 0.10;
constexpr double kSectionShare = 0.80;
constexpr double kGroupMarginShare = 0.05;
constexpr double kTextShare = 0.016;
constexpr double kButtonShare = 0.40;
constexpr int kButtonHeight = 60;
// A narrow column still gets a usable button: at a width of 250, 40 % would be 100, so 120 is used
// instead.
constexpr int kMinimumButtonWidth = 120;
constexpr double kSectionRadius = 6;
constexpr int kSectionInset = 16;
} // namespace

FormColumn::FormColumn(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    clear();
}

void FormColumn::clear() {
    // The old body leaves the layout and is hidden at once, so it takes no room and does not show
    // while its deletion waits for the event loop.
    if (body_) {
        layout()->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    // The guarded lists are emptied rather than left to go null, so relayout only sizes widgets of
    // the new body.
    sections_.clear();
    groups_.clear();
    buttons_.clear();
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("formColumn"));
    column_ = new QVBoxLayout(body_);
    column_->setSpacing(0);
    layout()->addWidget(body_);
    relayout();
}

void FormColumn::addSpacing(int height) {
    column_->addSpacing(height);
}

FormSection* FormColumn::addSection(const QString& title) {
    const int w = width();
    auto* section = new FormSection(title, w * kTextShare, kSectionRadius, kSectionInset,
                                    qRound(w * kSectionShare), body_);
    column_->addWidget(section);
    sections_.append(section);
    return section;
}

profile::FormGroup* FormColumn::addGroup(const QString& name, QList<FormGroupInput> inputs) {
    auto* group =
        new profile::FormGroup(std::move(inputs), qRound(width() * kGroupMarginShare), body_);
    group->setObjectName(name);
    column_->addWidget(group);
    groups_.append(group);
    return group;
}

void FormColumn::addWidget(QWidget* widget, Qt::Alignment alignment) {
    column_->addWidget(widget, 0, alignment);
}

LaunchButton* FormColumn::addButton(const QString& name, const QString& text) {
    auto* button = new LaunchButton(text, body_);
    button->setObjectName(name);
    column_->addWidget(button, 0, Qt::AlignHCenter);
    buttons_.append(button);
    // Sizes the new button at once, since otherwise it would keep its default size until the width
    // changes or finish runs.
    relayout();
    return button;
}

void FormColumn::finish() {
    column_->addSpacing(32);
    column_->addStretch(1);
    relayout();
}

void FormColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every size here derives from the width, so a change of height alone does not relayout.
    if (event->oldSize().width() != event->size().width())
        relayout();
}

void FormColumn::relayoutFor(int) {}

void FormColumn::relayout() {
    const int w = width();
    const int margin = qRound(w * kMarginShare);
    column_->setContentsMargins(margin, 0, margin, 0);
    // A QPointer entry turns null once its widget is deleted; those entries are skipped.
    for (FormSection* section : std::as_const(sections_)) {
        if (!section)
            continue;
        section->setBarWidth(qRound(w * kSectionShare));
        section->setTextSize(w * kTextShare);
    }
    for (profile::FormGroup* group : std::as_const(groups_)) {
        if (group)
            group->setHorizontalMargin(qRound(w * kGroupMarginShare));
    }
    for (LaunchButton* button : std::as_const(buttons_)) {
        if (button)
            button->setFixedSize(std::max(kMinimumButtonWidth, qRound(w * kButtonShare)),
                                 kButtonHeight);
    }
    relayoutFor(w);
}

TovalinTextField* FormColumn::plainTextField(const TextBufferPtr& buffer, const QString& name) {
    auto* field = new TovalinTextField(buffer);
    field->setObjectName(name);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;"
                                        " color: #212121; padding: 4px 2px; }"));
    return field;
}

FormGroupInput FormColumn::input(const QString& label, const QMap<QString, QString>& errors,
                                 const char* key, QWidget* control) {
    FormGroupInput result;
    result.required = true;
    result.label = label;
    // A null key gives no message, and so does a key with no entry in `errors`.
    if (key) {
        const auto found = errors.constFind(QLatin1String(key));
        if (found != errors.constEnd())
            result.errorMessage = *found;
    }
    result.control = control;
    return result;
}
