#pragma once

#include "view/state/text_buffer.h"

#include <QLineEdit>

// A single-line input bound both ways to a shared text buffer: any change of the field's text
// (typed, pasted, set through the accessibility interface) edits the buffer, and a change of the
// buffer from elsewhere shows in the field.
class TovalinTextField : public QLineEdit {
    Q_OBJECT
public:
    TovalinTextField(TextBufferPtr buffer, const QString& hintText = {}, bool obscure = false,
                     QWidget* parent = nullptr);

    const TextBufferPtr& buffer() const { return buffer_; }
    const QString& hintText() const { return hintText_; }
    bool obscure() const { return echoMode() == QLineEdit::Password; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showBufferText(const QString& text);

    TextBufferPtr buffer_;
    QString hintText_;
};
