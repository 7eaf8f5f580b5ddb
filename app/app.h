#pragma once

#include "domain/constant/language.h"
#include "domain/service/multi_process_controller.h"

#include <QPointer>
#include <QWidget>

class QStackedWidget;
class Router;

// The root of the user interface, created once per process with the language restored at start.
// Its construction runs the single-instance check and builds the screens under the router; its
// destruction (the host releasing the module) is the module being detached.
class App : public QWidget {
    Q_OBJECT
public:
    // Opens `firstLocation` first: "/login" when the start knows there is no stored login, so
    // that the home screen is not built only to be replaced.
    explicit App(Language language, QWidget* parent = nullptr,
                 QString firstLocation = QStringLiteral("/"));
    ~App() override;

    Language language() const { return language_; }
    // The one router of the process, shared with the navigation service.
    static Router& router();

    // The font families of all text: the product font, then one that renders Japanese.
    static QStringList fontFamilies();

protected:
    bool event(QEvent* event) override;

private:
    void initState();
    void build(const QString& firstLocation);

    Language language_;
    MultiProcessController multiProcessController_;
    QStackedWidget* navigator_ = nullptr;
    // The window whose close is guarded while a game runs.
    QPointer<QWidget> guardedWindow_;
};
