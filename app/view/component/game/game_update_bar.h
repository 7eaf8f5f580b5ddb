#pragma once

#include <QPointer>
#include <QWidget>

class GameListNotifier;
class QLabel;
class QPushButton;

// The red bar over the grid while catalogue games (shown or not) need an update: the count and
// "Update all". Hidden, taking no space, while none does.
class GameUpdateBar : public QWidget {
    Q_OBJECT
public:
    explicit GameUpdateBar(GameListNotifier* games, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<GameListNotifier> games_;
    QLabel* message_;
    QPushButton* updateAll_;
    int count_ = -1;
};
