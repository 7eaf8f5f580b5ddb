#pragma once

#include "view/component/profile/form_group_input.h"
#include "view/state/text_buffer.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

class FormSection;
class LaunchButton;
class TovalinTextField;
class QVBoxLayout;

namespace profile {
class FormGroup;
}

// The body of a profile form: one centred column with a margin of 10 % of the width on either
// side, holding section bars, input groups and the button, each sized after the form's width.
// A form fills it anew whenever its inputs or messages change.
class FormColumn : public QWidget {
    Q_OBJECT
public:
    explicit FormColumn(QWidget* parent = nullptr);

    // Starts over with an empty column. The old widgets go once control is back in the event
    // loop, so the button that caused the change may still be on the stack.
    void clear();
    void addSpacing(int height);
    FormSection* addSection(const QString& title);
    // `name` is the group's object name.
    profile::FormGroup* addGroup(const QString& name, QList<FormGroupInput> inputs);
    void addWidget(QWidget* widget, Qt::Alignment alignment = {});
    // The centred main button, 40 % of the width and 60 high.
    LaunchButton* addButton(const QString& name, const QString& text);
    // Ends the column; the space left below stays empty.
    void finish();

    // A text input without an outline of its own: the group's box draws it.
    static TovalinTextField* plainTextField(const TextBufferPtr& buffer, const QString& name);
    // A required input showing the message of `key` in `errors`, if any.
    static FormGroupInput input(const QString& label, const QMap<QString, QString>& errors,
                                const char* key, QWidget* control);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Sizes what the form added itself after the form's width.
    virtual void relayoutFor(int width);
    void relayout();

private:
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<QPointer<FormSection>> sections_;
    QList<QPointer<profile::FormGroup>> groups_;
    QList<QPointer<LaunchButton>> buttons_;
};
