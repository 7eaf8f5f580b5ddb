// The platform's notices in the whole program, offscreen, against the demo service: the
// important unread notices open by themselves once, the bell with its unread badge opens and
// closes the list without reloading it, closing the dialog reloads it, picking a notice marks it
// read and shows its text as typed, and a closed dialog costs nothing while the home screen idles.

#include "api_test_environment.h"

#include "app.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/component/information/information_detail.h"
#include "view/component/information/information_list.h"
#include "view/component/information/information_list_modal.h"
#include "view/component/my_alert_dialog.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/information_notifier.h"
#include "view/notifier/login_user_notifier.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kFacilityAccount = 100;
// Seed notices.
constexpr qint64 kImportantUnread = 1;
constexpr qint64 kUnread = 2;
constexpr qint64 kImportantRead = 3;
constexpr qint64 kRead = 4;
constexpr qint64 kLongText = 6;
constexpr qint64 kMarkup = 7;
// Notices 1, 2, 5 and 6.
constexpr int kSeedUnread = 4;
const QString kListPath = u"/v1/informations"_s;

QWidget* page() {
    return Router::instance().currentPage();
}

template <typename T> T* child(const QString& name) {
    return page() ? page()->findChild<T*>(name) : nullptr;
}

InformationListModal* modal() {
    return page() ? page()->findChild<InformationListModal*>() : nullptr;
}

InformationNotifier& notices() {
    return Providers::instance().informationNotifier();
}

QString rowName(qint64 id) {
    return u"informationRow_"_s + QString::number(id);
}

QStringList rowNames(std::initializer_list<qint64> ids) {
    QStringList names;
    for (const qint64 id : ids)
        names << rowName(id);
    return names;
}

// The rows the notices dialog shows; none while it is closed.
QStringList shownRows() {
    InformationListModal* dialog = modal();
    QStringList names;
    if (!dialog || !dialog->isVisible())
        return names;
    const QAbstractItemModel* model = dialog->list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data(InformationList::RowNameRole).toString();
    return names;
}

QString readPath(qint64 id) {
    return u"/v1/informations/"_s + QString::number(id) + u"/read"_s;
}

// The badge's number; empty while it is hidden.
QString badgeText() {
    const auto* badge = child<QLabel>(u"noticesBadge"_s);
    return badge && badge->isVisible() ? badge->text() : QString();
}

struct PaintCounter : QObject {
    QHash<QString, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched->objectName()];
        return false;
    }
};
} // namespace

class InformationNoticesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestEnvironment> env_;
    std::unique_ptr<App> app_;

    // The facility account's home screen in `language`, once both loads of the start (the
    // holder's own and the login session's) have been asked for and a load has been answered.
    bool start(Language language = Language::ENGLISH) {
        env_->storeLogin(kFacilityAccount);
        app_ = std::make_unique<App>(language);
        app_->resize(1280, 720);
        app_->show();
        const bool shown = QTest::qWaitFor(
            [this] {
                return Router::instance().location() == u"/" && modal() &&
                       child<QToolButton>(u"noticesButton"_s) && listRequests() == 2 &&
                       Providers::instance().loginUserNotifier().state().user;
            },
            10000);
        // One more load of our own: whatever the start's loads publish has arrived after it.
        if (shown)
            TestSupport::runTask(notices().sync());
        return shown;
    }

    int listRequests() const { return int(env_->server().requests(u"GET"_s, kListPath).size()); }
    int readRequests(qint64 id) const {
        return int(env_->server().requests(u"PUT"_s, readPath(id)).size());
    }

    QList<MyAlertDialog*> openAlerts() const {
        QList<MyAlertDialog*> open;
        for (MyAlertDialog* dialog : app_->findChildren<MyAlertDialog*>()) {
            if (dialog->isVisible())
                open << dialog;
        }
        return open;
    }

    static bool pick(qint64 id) {
        InformationList* list = modal()->list();
        const QModelIndex row = list->rowNamed(rowName(id));
        if (!row.isValid())
            return false;
        list->scrollTo(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        return true;
    }

    // Closes the one alert open with its cross.
    void closeAlert() {
        const QList<MyAlertDialog*> open = openAlerts();
        QCOMPARE(open.size(), 1);
        auto* cross = open.first()->findChild<QToolButton*>(u"alertCloseButton"_s);
        QVERIFY(cross);
        QTest::mouseClick(cross, Qt::LeftButton);
        QTRY_VERIFY(openAlerts().isEmpty());
    }

    static void pressBell() {
        auto* bell = child<QToolButton>(u"noticesButton"_s);
        QVERIFY(bell && bell->isVisible());
        QTest::mouseClick(bell, Qt::LeftButton);
    }

    // From the important notices opened at start to every notice, without a reload.
    void openAll() {
        QTRY_COMPARE(shownRows(), rowNames({kImportantUnread}));
        pressBell();
        QCOMPARE(shownRows(), QStringList());
        pressBell();
        QCOMPARE(shownRows().size(), env_->server().seed().notices.size());
    }

private slots:
    void init() { env_ = std::make_unique<ScreenTestEnvironment>(); }

    void cleanup() {
        app_.reset();
        env_.reset();
    }

    void importantUnreadOpenOnceAtStart_data() {
        QTest::addColumn<bool>("firstLoadFails");
        QTest::newRow("first load answers") << false;
        QTest::newRow("first load fails") << true;
    }

    void importantUnreadOpenOnceAtStart() {
        QFETCH(bool, firstLoadFails);
        if (firstLoadFails) {
            ScriptedAnswer failure = ScriptedAnswer::error(500, "BOOM");
            failure.times = 1;
            env_->server().setScriptedAnswer(u"GET"_s, kListPath, failure);
        }
        QVERIFY(start());
        // The login session's load brings the list either way.
        QTRY_COMPARE(badgeText(), QString::number(kSeedUnread));
        if (firstLoadFails) {
            // The failure is shown; the login session's load, the first to succeed, opens the
            // important notices all the same.
            QTRY_COMPARE(openAlerts().size(), 1);
            QCOMPARE(openAlerts().first()->findChild<QLabel*>(u"alertText"_s)->text(),
                     u"An error has occurred. Please try again later"_s);
            closeAlert();
        }
        // Only the important notice not yet read; 3 is important but read.
        QTRY_COMPARE(shownRows(), rowNames({kImportantUnread}));
        QVERIFY(!shownRows().contains(rowName(kImportantRead)));
        const int loads = listRequests();
        QTest::mouseClick(modal()->okButton(), Qt::LeftButton);
        QCOMPARE(shownRows(), QStringList());
        QTRY_COMPARE(listRequests(), loads + 1);

        // Every reload of the login session reloads the notices, and opens nothing.
        const int before = listRequests();
        TestSupport::runTask(Providers::instance().loginUserNotifier().sync());
        QTRY_COMPARE(listRequests(), before + 1);
        TestSupport::runTask(notices().sync());
        QCOMPARE(shownRows(), QStringList());
        QCOMPARE(badgeText(), QString::number(kSeedUnread));
    }

    void bellTogglesWithoutReload() {
        QVERIFY(start());
        const int loads = listRequests();
        // Open on the important notices: the bell closes them, opens all, closes all.
        openAll();
        QStringList all;
        for (const SeedData::Notice& notice : env_->server().seed().notices)
            all << rowName(notice.id);
        QCOMPARE(shownRows(), all);
        pressBell();
        QCOMPARE(shownRows(), QStringList());
        // Nothing was asked for since: a load started by the bell would be answered by now.
        QTest::qWait(300);
        QCOMPARE(listRequests(), loads);
    }

    void closingReloadsAndTheBadgeDrops_data() {
        QTest::addColumn<QString>("closeBy");
        QTest::newRow("OK") << u"ok"_s;
        QTest::newRow("dimming layer") << u"barrier"_s;
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("close cross") << u"cross"_s;
    }

    void closingReloadsAndTheBadgeDrops() {
        QFETCH(QString, closeBy);
        QVERIFY(start());
        openAll();
        QVERIFY(pick(kImportantUnread));
        closeAlert();
        QVERIFY(pick(kUnread));
        // The dialog stays open behind the alert.
        QTRY_COMPARE(openAlerts().size(), 1);
        QVERIFY(modal()->isVisible());
        closeAlert();
        QTRY_COMPARE(readRequests(kImportantUnread), 1);
        QTRY_COMPARE(readRequests(kUnread), 1);
        // The list still says unread until it is reloaded.
        QCOMPARE(badgeText(), QString::number(kSeedUnread));

        const int loads = listRequests();
        InformationListModal* dialog = modal();
        if (closeBy == u"ok")
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        else if (closeBy == u"barrier")
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else if (closeBy == u"escape")
            QTest::keyClick(dialog->list(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QToolButton*>(u"informationListModalCloseButton"_s),
                              Qt::LeftButton);
        QCOMPARE(shownRows(), QStringList());
        QTRY_COMPARE(listRequests(), loads + 1);
        QTRY_COMPARE(badgeText(), QString::number(kSeedUnread - 2));
    }

    // Leaving the screen for the login, maintenance or unreachable screen closes the notices with
    // it, without a reload that could only fail there.
    void leavingTheScreenClosesWithoutReload_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("401: login screen") << u"/login"_s;
        QTest::newRow("service gone: unreachable screen") << u"/unreachable"_s;
    }

    void leavingTheScreenClosesWithoutReload() {
        QFETCH(QString, target);
        QVERIFY(start());
        QTRY_COMPARE(shownRows(), rowNames({kImportantUnread}));
        const int loads = listRequests();
        if (target == u"/unreachable")
            env_->server().stop();
        else
            env_->server().setScriptedAnswer(u"GET"_s, u"/v1/users/me"_s,
                                             ScriptedAnswer::error(401, "UNAUTHORIZED"));
        Async::startDetached(Providers::instance().loginUserNotifier().sync());
        QTRY_COMPARE_WITH_TIMEOUT(Router::instance().location(), target, 5000);
        QTest::qWait(200);
        QCOMPARE(notices().state().informationsToShow.size(), 0);
        QCOMPARE(shownRows(), QStringList());
        // No failure is shown (the login screen's language list may be).
        for (const MyAlertDialog* alert : openAlerts())
            QCOMPARE(alert->findChild<QLabel*>(u"alertText"_s), nullptr);
        if (target == u"/login")
            QCOMPARE(listRequests(), loads);
    }

    void readIsSentForUnreadOnly() {
        QVERIFY(start());
        openAll();
        QVERIFY(pick(kRead));
        closeAlert();
        QVERIFY(pick(kImportantRead));
        closeAlert();
        QVERIFY(pick(kUnread));
        closeAlert();
        // Again before a reload, from the keyboard: the list still says unread.
        InformationList* list = modal()->list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->rowNamed(rowName(kUnread)));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(openAlerts().size(), 1);
        closeAlert();
        QTRY_COMPARE(readRequests(kUnread), 2);
        QCOMPARE(readRequests(kRead), 0);
        QCOMPARE(readRequests(kImportantRead), 0);
    }

    void noticeTextIsShownAsTyped_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("markup characters") << kMarkup << false;
        QTest::newRow("long text") << kLongText << true;
    }

    void noticeTextIsShownAsTyped() {
        QFETCH(qint64, id);
        QFETCH(bool, scrolls);
        QString title;
        QString text;
        for (const SeedData::Notice& notice : env_->server().seed().notices) {
            if (notice.id == id) {
                title = notice.title;
                text = notice.text;
            }
        }
        QVERIFY(!text.isEmpty());
        QVERIFY(start());
        openAll();
        QCOMPARE(modal()->list()->rowNamed(rowName(id)).data(Qt::DisplayRole).toString(), title);
        QVERIFY(pick(id));
        QTRY_COMPARE(openAlerts().size(), 1);
        MyAlertDialog* alert = openAlerts().first();
        auto* titleLabel = alert->findChild<QLabel*>(u"alertTitle"_s);
        QVERIFY(titleLabel);
        QCOMPARE(titleLabel->textFormat(), Qt::PlainText);
        QCOMPARE(titleLabel->text(), title);
        auto* detail = alert->findChild<InformationDetail*>();
        QVERIFY(detail);
        QCOMPARE(detail->label()->textFormat(), Qt::PlainText);
        QCOMPARE(detail->label()->text(), text);
        QVERIFY(!(detail->label()->textInteractionFlags() & Qt::LinksAccessibleByMouse));
        QTRY_VERIFY(detail->viewport()->height() > 0);
        QCOMPARE(detail->verticalScrollBar()->maximum() > 0, scrolls);
    }

    // The service answers in the chosen language: a language change loads the notices again.
    void languageChangeReloads() {
        QVERIFY(start());
        const int before = listRequests();
        TestSupport::runTask(
            Providers::instance().loginUserNotifier().changeLanguage(Language::JAPANESE));
        QTRY_COMPARE(listRequests(), before + 1);
        const QList<RecordedRequest> asked = env_->server().requests(u"GET"_s, kListPath);
        QCOMPARE(asked.last().header("X-DASHBOARD-LANGUAGE"), QByteArray("ja"));
    }

    void withoutNoticesThereIsNoBadge() {
        env_->server().setScriptedAnswer(
            u"GET"_s, kListPath, ScriptedAnswer::json(200, nlohmann::ordered_json::array()));
        QVERIFY(start());
        QVERIFY(child<QToolButton>(u"noticesButton"_s)->isVisible());
        QCOMPARE(badgeText(), QString());
        pressBell();
        QCOMPARE(notices().state().informationsToShow.size(), 0);
        QCOMPARE(shownRows(), QStringList());
    }

    void textsFollowTheLanguage_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("notices");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("importantUnread");
        QTest::newRow("English") << Language::ENGLISH << u"Notices"_s << u"OK"_s
                                 << u"Important, Unread"_s;
        QTest::newRow("Japanese") << Language::JAPANESE << u"お知らせ"_s << u"OK"_s
                                  << u"重要, 未読"_s;
    }

    void textsFollowTheLanguage() {
        QFETCH(Language, language);
        QFETCH(QString, notices);
        QFETCH(QString, ok);
        QFETCH(QString, importantUnread);
        QVERIFY(start(language));
        QTRY_COMPARE(shownRows(), rowNames({kImportantUnread}));
        QCOMPARE(child<QToolButton>(u"noticesButton"_s)->accessibleName(), notices);
        QCOMPARE(modal()->findChild<QLabel*>(u"informationListModalTitle"_s)->text(), notices);
        QCOMPARE(modal()->list()->accessibleName(), notices);
        QCOMPARE(modal()->okButton()->text(), ok);
        QCOMPARE(modal()->okButton()->accessibleName(), ok);
        QCOMPARE(modal()
                     ->list()
                     ->rowNamed(rowName(kImportantUnread))
                     .data(Qt::AccessibleDescriptionRole)
                     .toString(),
                 importantUnread);
    }

    // The home screen is measured for idle cost: with the dialog closed the catalogue's clock
    // repaints neither the bell nor its badge, and no timer of the dialog runs.
    void closedDialogCostsNothingAtIdle() {
        QVERIFY(start());
        QTRY_COMPARE(shownRows(), rowNames({kImportantUnread}));
        QTest::mouseClick(modal()->okButton(), Qt::LeftButton);
        QTRY_COMPARE(listRequests(), 4);
        QTRY_COMPARE(badgeText(), QString::number(kSeedUnread));

        PaintCounter counter;
        for (QWidget* watched : {static_cast<QWidget*>(child<QToolButton>(u"noticesButton"_s)),
                                 static_cast<QWidget*>(child<QLabel>(u"noticesBadge"_s)),
                                 static_cast<QWidget*>(modal())})
            watched->installEventFilter(&counter);
        // Let what the closing asked for be painted first.
        QTest::qWait(100);
        counter.paints.clear();
        GameListNotifier& games = Providers::instance().gameListNotifier();
        int ticks = 0;
        const QMetaObject::Connection spy =
            connect(&games, &GameListNotifier::fieldsChanged, this, [&ticks] { ++ticks; });
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 5000);
        QTest::qWait(50);
        disconnect(spy);
        QCOMPARE(counter.paints, (QHash<QString, int>()));
        for (const QTimer* timer : modal()->findChildren<QTimer*>())
            QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));

        // The counter sees a real change: a notice read elsewhere comes with the next load.
        TestSupport::runTask(notices().read(kUnread));
        TestSupport::runTask(notices().sync());
        QCOMPARE(badgeText(), QString::number(kSeedUnread - 1));
        QTRY_VERIFY(counter.paints.value(u"noticesBadge"_s) > 0);
    }
};

QTEST_MAIN(InformationNoticesTest)
#include "information_notices_test.moc"
