#pragma once

#include <QWidget>

// "/": the home screen in its frame (header, account area, menu). The game catalogue fills its
// content once it exists.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);

protected:
    // A window that comes back to the front after a while looks for catalogue changes.
    bool event(QEvent* event) override;

private:
    void showCatalogueOnceLoggedIn();

    class AppScaffold* scaffold_ = nullptr;
    class GameList* gameList_ = nullptr;
};
