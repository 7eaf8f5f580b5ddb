#pragma once

#include "domain/model/game.h"
#include "view/component/dialog_frame.h"

class QLabel;
class QScrollArea;
class QToolButton;

// A game's details over the whole window: on a near-black header strip the game's logo (or its
// name when it has none) and a white close cross; below, scrolling, its description, the body
// parts and moves it trains and its credits. It shows the game it was opened with; later changes
// of the catalogue do not reach it. Beside the panel, Escape and the cross close it; it deletes
// itself once closed.
class GameDetailModal : public DialogFrame {
    Q_OBJECT
public:
    GameDetailModal(Game game, QWidget* host);

    // Opens the dialog over the screen `context` belongs to; null when there is none.
    static GameDetailModal* open(const Game& game, QWidget* context);

    const Game& game() const { return game_; }

signals:
    // Emitted once, when the dialog closes by any way.
    void closed();

protected:
    QRect panelRect(QSize available) const override;
    void dismiss() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintPanel(QPainter& painter, const QRectF& panel) override;

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    // The logo for the strip's current size, through the image cache; the name while there is no
    // logo to show.
    void showLogo();
    void relayoutHeader();
    void relayoutBody();

    Game game_;
    QWidget* header_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* name_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QScrollArea* body_ = nullptr;
    QWidget* bodyContent_ = nullptr;
    QList<QLabel*> headings_;
    QList<QLabel*> texts_;
    bool closed_ = false;
};
