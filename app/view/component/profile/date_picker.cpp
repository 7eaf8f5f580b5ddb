/*
 * Wraps a QCalendarWidget and OK/Cancel buttons in a widget that reports a single outcome through
 * finished. OK and an activated day both go through pick, which hands the selected date to the
 * callback; Cancel only emits finished. open puts a new picker into an alert from utils and closes
 * that alert on finished.
 */
#include "view/component/profile/date_picker.h"

#include "l10n/s.h"
#include "support/async.h"
#include "utils.h"
#include "view/component/my_alert_dialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 420;
constexpr int kHeight = 440;
} // namespace

DatePicker::DatePicker(QDate initialDate, QDate firstDate, QDate lastDate, Action onPicked,
                       QWidget* parent)
    : QWidget(parent), onPicked_(std::move(onPicked)) {
    setObjectName(QStringLiteral("datePicker"));
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(false);
    calendar_->setDateRange(firstDate, lastDate);
    calendar_->setSelectedDate(initialDate);

    // Standard buttons: Qt's own translations give them the UI language's words.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons are kept so that retranslate can copy their texts into their accessible names.
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("datePickerOk"));
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_->setObjectName(QStringLiteral("datePickerCancel"));
    // retranslate runs only after both buttons exist, because it reads their texts.
    retranslate();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(calendar_, 1);
    layout->addWidget(buttons);

    connect(ok_, &QPushButton::clicked, this, &DatePicker::pick);
    connect(calendar_, &QCalendarWidget::activated, this, &DatePicker::pick);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // finished_ is shared with pick, so finished fires at most once even if Cancel and OK both
        // arrive.
        if (!finished_) {
            finished_ = true;
            emit finished();
        }
    });
}

void DatePicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void DatePicker::retranslate() {
    calendar_->setAccessibleName(S::current().label__calendar());
    // The button box has put Qt's own words of the language on its buttons by now.
    ok_->setAccessibleName(ok_->text());
    cancel_->setAccessibleName(cancel_->text());
}

void DatePicker::pick() {
    if (finished_)
        return;
    finished_ = true;
    // The callback may lead to the picker being destroyed; the QPointer lets the emit be skipped
    // then.
    QPointer<DatePicker> self(this);
    const QDate date = calendar_->selectedDate();
    // An invalid selection or a missing callback still finishes the picker, without calling
    // anything.
    if (onPicked_ && date.isValid()) {
        // An exception from the callback is handed to Async::reportFailure instead of leaving the
        // slot, and finished still follows.
        try {
            onPicked_(date);
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    }
    if (self)
        emit finished();
}

MyAlertDialog* DatePicker::open(QWidget* context, QDate initialDate, QDate firstDate,
                                QDate lastDate, Action onPicked, std::optional<QString> title) {
    // The picker is created without a parent and passed to showWidgetAlert together with the 420 ×
    // 440 size.
    auto* picker = new DatePicker(initialDate, firstDate, lastDate, std::move(onPicked));
    MyAlertDialog* dialog =
        utils::showWidgetAlert(picker, context, std::move(title), std::nullopt, kWidth, kHeight);
    // Without a dialog nothing is closed on finished, and the caller gets null.
    if (dialog)
        connect(picker, &DatePicker::finished, dialog, &QWidget::close);
    return dialog;
}
