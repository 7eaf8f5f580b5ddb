#pragma once

#include <QScrollArea>

class QLabel;

// A notice's text in a vertically scrolling area, shown as the characters it holds: markup and
// addresses are not interpreted.
class InformationDetail : public QScrollArea {
    Q_OBJECT
public:
    // `title` names the area for assistive technology.
    InformationDetail(const QString& title, const QString& text, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }

private:
    QLabel* label_ = nullptr;
};
