#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <vector>

class QStackedWidget;
class QWidget;

// Location-based screen router. Every navigation replaces the current screen; nothing is stacked.
class Router : public QObject {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(const QUrlQuery& query)>;
    struct Route {
        QString path;
        PageFactory build;
        // Coming to this screen from another one dismisses every dialog and menu shown over the
        // window first: they belong to a session that ended or cannot go on.
        bool dismissesDialogs = false;
    };

    // The one router of the process.
    static Router& instance();

    void setRoutes(std::vector<Route> routes);
    // The stack the screens are shown in; without one, navigation does nothing.
    void attach(QStackedWidget* navigator);
    void detach();
    // True once a screen is shown.
    bool hasContext() const;

    // Shows the screen of `location` ("/profile?isFirstLogin=true") in place of the current one.
    // A path outside the table shows the home screen.
    void go(const QString& location);

    QString location() const { return location_; }
    QWidget* currentPage() const;

signals:
    void locationChanged(const QString& location);

private:
    std::vector<Route> routes_;
    QPointer<QStackedWidget> navigator_;
    QString location_;
};
