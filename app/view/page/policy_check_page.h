#pragma once

#include <QWidget>

// Placeholder until the screen is built; the router already shows it at its location.
class PolicyCheckPage : public QWidget {
    Q_OBJECT
public:
    explicit PolicyCheckPage(QWidget* parent = nullptr);
};
