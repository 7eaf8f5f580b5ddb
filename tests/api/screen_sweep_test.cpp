// Every account screen as a whole, offscreen against the demo service: after switching to
// Japanese no English catalogue text is left anywhere in the window (the screen, its header, the
// account menu, the player dialog, the language list), and once settled nothing wakes up.

#include "api_test_environment.h"

#include "app.h"
#include "data/app_context.h"
#include "exception_handler.h"
#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "utils.h"
#include "view/component/game/game_criteria_list_model.h"
#include "view/component/game/select_game_criteria_modal.h"
#include "view/component/language_change_modal.h"
#include "view/component/overlay_host.h"
#include "view/component/profile/date_picker.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/menu_bar_state_notifier.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

QJsonObject catalogue(const QString& name) {
    QFile file(QStringLiteral(TOVALIN_TEST_ASSETS_DIR) + u"/l10n/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// English texts that a Japanese screen must not show: every catalogue text whose Japanese form
// differs, split at its parameters (so "User Name: {name}" still catches "User Name: ").
QStringList englishOnlyTexts() {
    const QJsonObject en = catalogue(QStringLiteral("intl_en.json"));
    const QJsonObject ja = catalogue(QStringLiteral("intl_ja.json"));
    QStringList texts;
    for (auto it = en.begin(); it != en.end(); ++it) {
        const QString english = it.value().toString();
        if (english == ja.value(it.key()).toString())
            continue;
        for (const QString& piece :
             english.split(QRegularExpression(QStringLiteral("\\{\\w+\\}")), Qt::SkipEmptyParts)) {
            // Short pieces ("OK", "GO") are the same in both catalogues or too short to tell.
            if (piece.trimmed().size() >= 3)
                texts << piece.trimmed();
        }
    }
    return texts;
}

// What a person can read in the window, each with the widget that shows it.
QList<QPair<QString, QString>> visibleTexts(QWidget* window) {
    QList<QPair<QString, QString>> texts;
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window))
            continue;
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                 : widget->objectName();
        // What was typed is the person's, not the program's.
        const bool editable = qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget);
        if (!editable) {
            const QVariant text = widget->property("text");
            if (text.isValid())
                texts.append({name, text.toString()});
        }
        const QVariant placeholder = widget->property("placeholderText");
        if (placeholder.isValid())
            texts.append({name, placeholder.toString()});
        texts.append({name, widget->accessibleName()});
        texts.append({name, widget->toolTip()});
    }
    return texts;
}

// Controls a person presses or types into that lack an object name or an accessible name.
QStringList unnamedControls(QWidget* window) {
    QStringList unnamed;
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) || widget->objectName().startsWith(u"qt_"))
            continue;
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                             qobject_cast<QAbstractItemView*>(widget) ||
                             (widget->testAttribute(Qt::WA_SetCursor) &&
                              widget->cursor().shape() == Qt::PointingHandCursor);
        // The inner parts of a composite control (its line edit, its list) are named by it.
        const bool inner = qobject_cast<QComboBox*>(widget->parentWidget()) ||
                           qobject_cast<QAbstractSpinBox*>(widget->parentWidget());
        if (!control || inner)
            continue;
        if (widget->objectName().isEmpty() || widget->accessibleName().isEmpty()) {
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + u" \"" +
                           widget->objectName() + u"\" \"" + widget->property("text").toString() +
                           u'"';
        }
    }
    return unnamed;
}

// The font cache is private to Qt and has no meta-object of its own.
bool isFontCache(QObject* object) {
    return QByteArray(typeid(*object).name()).contains("QFontCache");
}

// Counts what wakes the program up: timer events for any object and paints of any widget.
struct WakeCounter : QObject {
    QStringList timers;
    QStringList paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QString name = watched->objectName().isEmpty()
                                 ? QString::fromLatin1(watched->metaObject()->className())
                                 : watched->objectName();
        // Qt's font cache sweeps unused glyph caches every few seconds while large fonts (the
        // Japanese ones) are loaded, and its pixmap cache ages its entries every 30 seconds while
        // it holds any; that is the toolkit's housekeeping, not the program waking.
        // The catalogue's clock ticks once a second for the animated icons; nothing else may.
        if (event->type() == QEvent::Timer && !isFontCache(watched) && name != u"QPMCache" &&
            name != u"catalogueClock")
            timers << name;
        else if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            paints << name;
        return false;
    }
};

// Names from the platform service are shown as they come ("... Welfare Corporation").
QStringList serviceData() {
    const LoginUserState& state = Providers::instance().loginUserNotifier().state();
    QStringList data;
    QList<UserPtr> users = state.facilityUsers;
    users << state.user;
    for (const UserPtr& user : users) {
        if (!user)
            continue;
        data << user->fullName.value_or(QString());
        if (user->workplace)
            data << user->workplace->name << user->workplace->organization;
    }
    data.removeAll(QString());
    return data;
}

QStringList englishLeftOver(QWidget* window, const QStringList& english) {
    QStringList found;
    const QStringList data = serviceData();
    // A few Japanese texts are English words ("Update" on a button).
    QStringList japanese;
    for (const QJsonValue& value : catalogue(QStringLiteral("intl_ja.json")))
        japanese << value.toString();
    for (auto [widget, text] : visibleTexts(window)) {
        if (japanese.contains(text))
            continue;
        for (const QString& value : data)
            text.remove(value);
        for (const QString& piece : english) {
            if (text.contains(piece))
                found << widget + u": " + text;
        }
    }
    found.removeDuplicates();
    return found;
}

} // namespace

class ScreenSweepTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenTestEnvironment> env_;
    QTemporaryDir workDir_;
    QStringList english_;

private slots:
    void initTestCase() {
        QVERIFY(QDir::setCurrent(workDir_.path()));
        english_ = englishOnlyTexts();
        // The dialogs' close cross takes its text from Qt's own translations.
        english_ << QStringLiteral("Close");
        // The sweep is only as good as its list.
        QVERIFY(english_.contains(QStringLiteral("Login")));
        QVERIFY(english_.contains(QStringLiteral("User Name")));
    }

    void init() { env_ = std::make_unique<ScreenTestEnvironment>(); }

    void cleanup() { env_.reset(); }

    void everyTextSwitches_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("openMenu");
        QTest::addColumn<bool>("openPlayers");
        QTest::newRow("login") << QStringLiteral("/login") << false << false;
        QTest::newRow("policy") << QStringLiteral("/check-policy") << false << false;
        QTest::newRow("maintenance") << QStringLiteral("/maintenance") << false << false;
        QTest::newRow("service unreachable") << QStringLiteral("/unreachable") << false << false;
        QTest::newRow("profile") << QStringLiteral("/profile") << false << false;
        QTest::newRow("home") << QStringLiteral("/") << false << false;
        QTest::newRow("home, account menu open") << QStringLiteral("/") << true << false;
        QTest::newRow("home, player dialog open") << QStringLiteral("/") << false << true;
    }

    void everyTextSwitches() {
        QFETCH(QString, location);
        QFETCH(bool, openMenu);
        QFETCH(bool, openPlayers);

        env_->storeLogin(100);
        App app(Language::ENGLISH);
        app.resize(1280, 720);
        app.show();
        auto& session = Providers::instance().loginUserNotifier();
        QTRY_COMPARE_WITH_TIMEOUT(session.state().facilityUsers.size(), 4, 5000);
        Router::instance().go(location);
        QTRY_COMPARE(Router::instance().location(), location);
        if (openMenu)
            Providers::instance().menuBarStateNotifier().toggleMenuBar();
        if (openPlayers)
            TestSupport::runTask(session.toggleAppUserListModal());
        QTest::qWait(20);
        // The English screen shows English texts, so the sweep can see them.
        QVERIFY(!englishLeftOver(app.window(), english_).isEmpty());

        TestSupport::runTask(session.changeLanguage(Language::JAPANESE));
        QTest::qWait(20);
        QCOMPARE(Router::instance().location(), location);
        const QStringList left = englishLeftOver(app.window(), english_);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u"\n")));
        const QStringList unnamed = unnamedControls(app.window());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u"\n")));
        {
            // The check sees a control without names.
            QPushButton stray(QStringLiteral("stray"), &app);
            stray.show();
            QCOMPARE(unnamedControls(app.window()).size(), 1);
        }
    }

    // What assistive technology reads for the controls and panels without a text of their own
    // comes from the catalogue, and follows a change of the language like the screen's texts,
    // also where the sweep above cannot see it (hidden, or inside a list's rows).
    void accessibleTextsFollowTheLanguage_data() {
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("englishText");
        QTest::addColumn<QString>("japaneseText");
        QTest::newRow("switch player")
            << QString() << u"switchPlayerButton"_s << u"switchPlayerButton"_s << u"Switch player"_s
            << u"プレイヤー切り替え"_s;
        QTest::newRow("account menu")
            << QString() << u"profileMenuButton"_s << u"profileMenuButton"_s << u"Account menu"_s
            << u"アカウントメニュー"_s;
        QTest::newRow("logo") << QString() << u"appLogo"_s << u"appLogo"_s << u"Logo"_s
                              << u"ロゴ"_s;
        QTest::newRow("loading barrier") << QString() << u"loadingBarrier"_s << u"loadingBarrier"_s
                                         << u"Loading"_s << u"読み込み中"_s;
        QTest::newRow("player list") << u"players"_s << u"appUserList"_s << u"appUserList"_s
                                     << u"Players"_s << u"プレイヤー一覧"_s;
        QTest::newRow("alert without title")
            << u"alert"_s << u"alertPanel"_s << u"alertPanel"_s << u"Alert"_s << u"メッセージ"_s;
        QTest::newRow("calendar") << u"calendar"_s << u"datePickerCalendar"_s
                                  << u"datePickerCalendar"_s << u"Calendar"_s << u"カレンダー"_s;
        // Descriptions: the chosen language (which is the other entry after the change) and a
        // chosen sensor's tile.
        QTest::newRow("chosen language") << u"language list"_s << u"languageEnglish"_s
                                         << u"languageJapanese"_s << u"Selected"_s << u"選択中"_s;
        QTest::newRow("chosen sensor") << u"criteria"_s << u"criteriaTile_1"_s
                                       << u"criteriaTile_1"_s << u"Selected"_s << u"選択中"_s;
    }

    void accessibleTextsFollowTheLanguage() {
        QFETCH(QString, opens);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        QFETCH(QString, englishText);
        QFETCH(QString, japaneseText);
        env_->storeLogin(100);
        // The language list marks the stored language.
        TestSupport::runTask(AppContext::setLanguage(Language::ENGLISH));
        App app(Language::ENGLISH);
        app.resize(1280, 720);
        app.show();
        auto& session = Providers::instance().loginUserNotifier();
        QTRY_COMPARE_WITH_TIMEOUT(session.state().facilityUsers.size(), 4, 5000);
        QTRY_COMPARE(Router::instance().location(), u"/"_s);
        QWidget* page = Router::instance().currentPage();
        GameListNotifier& games = Providers::instance().gameListNotifier();
        QPointer<SelectGameCriteriaModal> criteria;
        if (opens == u"players") {
            TestSupport::runTask(session.toggleAppUserListModal());
        } else if (opens == u"alert") {
            QVERIFY(utils::showAlert(u"Something to read"_s, page));
        } else if (opens == u"calendar") {
            QVERIFY(DatePicker::open(page, QDate(2000, 1, 1), QDate(1900, 1, 1),
                                     QDate(2030, 12, 31), [](QDate) {}));
        } else if (opens == u"language list") {
            LanguageChangeModal::showIn(page);
        } else if (opens == u"criteria") {
            QTRY_VERIFY(!games.state().sensors.isEmpty());
            // Sensor 1 shown as chosen.
            criteria = new SelectGameCriteriaModal(CriteriaKind::Sensor, &games,
                                                   OverlayHost::of(page), {1});
            criteria->show();
        }
        // A widget's accessible name; a language entry's or a criteria tile's description.
        const auto read = [&app, &criteria, &opens](const QString& name) -> QString {
            if (criteria) {
                GameCriteriaListModel* model = criteria->criteriaModel();
                const QModelIndexList rows =
                    model->match(model->index(0, 0), GameCriteriaListModel::RowNameRole, name, 1,
                                 Qt::MatchExactly);
                return rows.isEmpty() ? u"(no row)"_s
                                      : rows.first().data(Qt::AccessibleDescriptionRole).toString();
            }
            const QWidget* widget = app.window()->findChild<QWidget*>(name);
            if (!widget)
                return u"(no widget)"_s;
            return opens == u"language list" ? widget->accessibleDescription()
                                             : widget->accessibleName();
        };
        QTRY_COMPARE(read(english), englishText);

        TestSupport::runTask(session.changeLanguage(Language::JAPANESE));
        QTRY_COMPARE(read(japanese), japaneseText);
        if (english != japanese)
            QCOMPARE(read(english), QString());
    }

    void settledScreensStayQuiet_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("storedLogin");
        QTest::newRow("login screen") << QStringLiteral("/login") << false;
        QTest::newRow("home with a stored login") << QStringLiteral("/") << true;
        QTest::newRow("policy") << QStringLiteral("/check-policy") << true;
        QTest::newRow("maintenance") << QStringLiteral("/maintenance") << true;
        QTest::newRow("service unreachable") << QStringLiteral("/unreachable") << true;
        QTest::newRow("profile") << QStringLiteral("/profile") << true;
    }

    void settledScreensStayQuiet() {
        QFETCH(QString, location);
        QFETCH(bool, storedLogin);
        if (storedLogin)
            env_->storeLogin(100);
        App app(Language::ENGLISH);
        app.resize(1280, 720);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto& session = Providers::instance().loginUserNotifier();
        if (storedLogin) {
            QTRY_COMPARE_WITH_TIMEOUT(session.state().facilityUsers.size(), 4, 5000);
            Router::instance().go(location);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Router::instance().location(), location, 5000);
        // Whatever the start set in motion (replies, the first paints, pictures arriving) settles
        // first: half a second without a paint. A screen that keeps repainting never gets there.
        QDeadlineTimer settling(10000);
        for (;;) {
            WakeCounter early;
            QCoreApplication::instance()->installEventFilter(&early);
            QTest::qWait(500);
            QCoreApplication::instance()->removeEventFilter(&early);
            if (early.paints.isEmpty() || settling.hasExpired())
                break;
        }

        WakeCounter counter;
        QCoreApplication::instance()->installEventFilter(&counter);
        QTest::qWait(1500);
        QCoreApplication::instance()->removeEventFilter(&counter);
        QVERIFY2(counter.timers.isEmpty(), qPrintable(counter.timers.join(u", ")));
        QVERIFY2(counter.paints.isEmpty(), qPrintable(counter.paints.join(u", ")));
    }
};

QTEST_MAIN(ScreenSweepTest)
#include "screen_sweep_test.moc"
