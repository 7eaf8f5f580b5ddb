#include "app.h"

#include "data/logger/logger.h"
#include "l10n/s.h"
#include "providers.h"
#include "router.h"
#include "startup_trace.h"
#include "support/async.h"
#include "support/process_exit.h"
#include "view/component/app_scaffold.h"
#include "view/component/button_keys.h"
#include "view/component/information/information_list_modal.h"
#include "view/component/my_app_bar.h"
#include "view/component/platform_info_update_bar.h"
#include "view/component/switch_user/app_user_list_modal.h"
#include "view/component/window_close_guard.h"
#include "view/notifier/information_notifier.h"
#include "view/notifier/loading_state_notifier.h"
#include "view/page/home_page.h"
#include "view/page/login_page.h"
#include "view/page/maintenance_page.h"
#include "view/page/policy_check_page.h"
#include "view/page/profile_page.h"
#include "view/page/service_unreachable_page.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QCoro::Task<void> checkSingleInstance(MultiProcessController controller) {
    if (co_await controller.isAlreadyRunning()) {
        log().info(u"The lock file \"" + controller.lockFileName() +
                   u"\" cannot be created; another instance is taken to be running.");
        ProcessExit::request(0);
    }
}
} // namespace

App::App(Language language, QWidget* parent, QString firstLocation)
    : QWidget(parent), language_(language) {
    setObjectName(QStringLiteral("App"));
    initState();
    build(firstLocation);
}

App::~App() {
    router().detach();
    multiProcessController_.onAppExit();
}

Router& App::router() {
    return Router::instance();
}

QStringList App::fontFamilies() {
    return {QStringLiteral("SmartFontUI"), QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("Noto Sans JP"), QStringLiteral("Yu Gothic UI"),
            QStringLiteral("Meiryo UI")};
}

bool App::event(QEvent* event) {
    // The host places the module's view in its window late: the window is known once shown.
    if (event->type() == QEvent::Show && window() != guardedWindow_) {
        guardedWindow_ = window();
        new WindowCloseGuard(guardedWindow_, Providers::instance().loadingStateNotifier());
    }
    return QWidget::event(event);
}

void App::initState() {
    // Runs beside the building of the first screen; a failure ends the process.
    Async::startDetached(checkSingleInstance(multiProcessController_));
}

void App::build(const QString& firstLocation) {
    QApplication::setApplicationDisplayName(QStringLiteral("Tovalin BASE"));
    ButtonKeys::install();
    QFont font = QApplication::font();
    font.setFamilies(fontFamilies());
    QApplication::setFont(font);

    // The locale of the language restored at start; a later language change reloads the texts
    // but keeps this locale until the next start.
    const QLocale locale(LanguageExt::localeCode(language_));
    QLocale::setDefault(locale);
    setLocale(locale);
    S::load(locale);
    StartupTrace::mark("messages");

    navigator_ = new QStackedWidget(this);
    navigator_->setObjectName(QStringLiteral("navigator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator_);

    // Every screen's frame carries the player dialog over everything. Built inside the frame, it
    // is sized to it and takes the keyboard from its first showing on.
    AppScaffold::setPlayerDialogFactory(
        [](QWidget* parent) -> QWidget* { return new AppUserListModal(parent); });
    // And the notices: the bell of every header and the dialog of every frame follow the one
    // holder, which loads the notices as the first screen is built.
    const QPointer<InformationNotifier> notices = &Providers::instance().informationNotifier();
    MyAppBar::setNoticeSource(
        {[notices] { return notices ? notices->state().informationBadgeCount() : 0; },
         notices.data(),
         [notices] {
             if (notices)
                 notices->toggleAllInformation();
         }});
    AppScaffold::setNoticeListFactory([](QWidget* parent) -> QWidget* {
        return new InformationListModal(Providers::instance().informationNotifier(), parent);
    });

    // Every screen with a header shows the launcher's own update under it; the first one shown
    // asks the service.
    AppScaffold::setPlatformUpdateBarFactory([](QWidget* frame) -> QWidget* {
        Providers& providers = Providers::instance();
        return new PlatformInfoUpdateBar(&providers.platformInfoNotifier(),
                                         &providers.loginUserNotifier(), frame);
    });

    Router& router = App::router();
    router.setRoutes({
        {QStringLiteral("/"), [](const QUrlQuery&) { return new HomePage; }},
        // The dialogs of the screen left hold the ended session's data and actions.
        {QStringLiteral("/login"), [](const QUrlQuery&) { return new LoginPage; }, true},
        {QStringLiteral("/maintenance"), [](const QUrlQuery&) { return new MaintenancePage; },
         true},
        {QStringLiteral("/check-policy"), [](const QUrlQuery&) { return new PolicyCheckPage; }},
        {QStringLiteral("/unreachable"),
         [](const QUrlQuery& query) {
             return new ServiceUnreachablePage(
                 query.queryItemValue(QStringLiteral("proxy"), QUrl::FullyDecoded),
                 query.queryItemValue(QStringLiteral("credentials")) == u"refused");
         },
         true},
        {QStringLiteral("/profile"),
         [](const QUrlQuery& query) {
             return new ProfilePage(query.queryItemValue(QStringLiteral("isFirstLogin")) ==
                                    QLatin1String("true"));
         }},
    });
    router.attach(navigator_);
    StartupTrace::mark("frame and routes");
    router.go(firstLocation);
    StartupTrace::mark("first screen");

    // The first screen exists: the login session starts and synchronises. Without a valid stored
    // login the service answers 401 and the failure handler shows the login screen.
    Providers::instance().loginUserNotifier();
}
