#pragma once

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class MyAlertDialog;
class QCalendarWidget;
class QPushButton;

// A calendar with Cancel and OK, shown in an alert over the screen. OK, a double click or Enter
// on a day picks the selected day; Cancel and the alert's own close pick nothing.
class DatePicker : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(QDate)>;

    DatePicker(QDate initialDate, QDate firstDate, QDate lastDate, Action onPicked,
               QWidget* parent = nullptr);

    // Opens a picker over the screen of `context`; null when there is no screen to show it on.
    static MyAlertDialog* open(QWidget* context, QDate initialDate, QDate firstDate, QDate lastDate,
                               Action onPicked, std::optional<QString> title = std::nullopt);

    QCalendarWidget* calendar() const { return calendar_; }

signals:
    // Emitted once, when a date was picked or the picker was cancelled.
    void finished();

protected:
    void changeEvent(QEvent* event) override;

private:
    void pick();
    void retranslate();

    QCalendarWidget* calendar_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    Action onPicked_;
    bool finished_ = false;
};
