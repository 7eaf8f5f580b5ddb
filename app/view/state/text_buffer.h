#pragma once

#include <QObject>
#include <QString>

#include <memory>

// An editable text shared by successive state records and bound two-way to one line edit; edits
// are visible to every holder at once, without a new state.
class TextBuffer : public QObject {
    Q_OBJECT
public:
    explicit TextBuffer(QString text = {}) : text_(std::move(text)) {}

    const QString& text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_)
            return;
        text_ = text;
        emit textChanged(text_);
    }
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};

using TextBufferPtr = std::shared_ptr<TextBuffer>;

inline TextBufferPtr makeTextBuffer(QString text = {}) {
    return std::make_shared<TextBuffer>(std::move(text));
}
