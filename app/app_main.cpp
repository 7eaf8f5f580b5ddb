#include "app_main.h"

#include "app.h"
#include "data/api/api_client.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "data/encrypted_store.h"
#include "data/network_proxy.h"
#include "data/proxy_authentication.h"
#include "domain/constant/environment.h"
#include "exception_handler.h"
#include "providers.h"
#include "settings_reset_notice.h"
#include "settings_unavailable_notice.h"
#include "startup_probe.h"
#include "startup_trace.h"
#include "startup_warm_up.h"
#include "support/app_paths.h"
#include "support/async.h"
#include "support/dot_env.h"
#include "support/platform_services.h"
#include "support/process_exit.h"
#include "support/signal_wait.h"
#include "view/component/proxy_credentials_modal.h"
#include "view/notifier/login_user_notifier.h"

#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

RootView::RootView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RootView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit shown();
}

void RootView::setApp(App* app) {
    app_ = app;
    layout()->addWidget(app);
}

namespace {
// Why `text` cannot be the platform's base URL or one of its web sites in `environment`; empty
// when it can.
QString urlProblem(const QString& text, Environment environment) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || (scheme != u"http" && scheme != u"https") ||
        url.host().isEmpty())
        return QStringLiteral("it must be an absolute http or https URL with a host.");
    // Logins and tokens travel on every request, and the web pages (password reset, privacy
    // policy) are where staff act on their account: in clear text only on a service of one's own.
    if (scheme == u"http" && environment != Environment::Local)
        return QStringLiteral("outside the local environment it must be an https URL.");
    return {};
}

// The value of the URL `key` of the configuration file at `path`; ends the start when it is
// missing or cannot serve in `environment`.
void requireUrl(const QString& path, const QString& key, Environment environment) {
    const auto value = dotenv().get(key);
    if (!value || value->isEmpty())
        throw StartupError(u"The configuration file " + path + u" has no " + key + u'.');
    if (const QString problem = urlProblem(*value, environment); !problem.isEmpty())
        throw StartupError(key + u" in the configuration file " + path + u" is \"" + *value +
                           u"\"; " + problem);
}
} // namespace

void loadConfiguration() {
    const QString path = AppPaths::asset(QStringLiteral(".env"));
    try {
        dotenv().load(path);
    } catch (const EnvFileError& error) {
        throw StartupError(QString::fromStdString(error.what()));
    }
    if (const auto baseUrl = dotenv().get(QStringLiteral("API_BASE_URL"));
        !baseUrl || baseUrl->isEmpty())
        throw StartupError(u"The configuration file " + path + u" has no API_BASE_URL.");
    const auto environment = dotenv().get(QStringLiteral("APP_ENVIRONMENT"));
    if (!environment)
        throw StartupError(u"The configuration file " + path + u" has no APP_ENVIRONMENT.");
    Environment running;
    try {
        running = EnvironmentExtension::from(*environment);
    } catch (const std::exception&) {
        throw StartupError(u"APP_ENVIRONMENT in the configuration file " + path + u" is \"" +
                           *environment + u"\"; it must be local, staging or production.");
    }
    for (const char* key : {"API_BASE_URL", "PRODUCT_WEBSITE_URL", "MAKER_WEBSITE_URL"})
        requireUrl(path, QString::fromLatin1(key), running);
    // Without it no failure could be reported to the platform's error log.
    const auto logSegment = dotenv().get(QStringLiteral("APP_LOG_PATH_SEGMENT"));
    if (!logSegment || logSegment->isEmpty())
        throw StartupError(u"The configuration file " + path + u" has no APP_LOG_PATH_SEGMENT.");
    // Empty or absent: the operating system's proxy settings.
    if (const auto proxy = dotenv().get(QStringLiteral("HTTP_PROXY_URL"));
        proxy && !proxy->trimmed().isEmpty()) {
        if (const QString problem = NetworkProxy::problem(proxy->trimmed()); !problem.isEmpty())
            throw StartupError(u"HTTP_PROXY_URL in the configuration file " + path + u" is \"" +
                               *proxy + u"\"; " + problem);
    }
    // Before the first connection, which the warm-up opens.
    NetworkProxy::configure();
}

namespace {
// How long the window may wait for the login session's first answer.
constexpr std::chrono::milliseconds kFirstAnswerWait{1000};

QCoro::Task<bool> hasStoredLogin() {
    try {
        co_return co_await AppContext::auth() != nullptr;
    } catch (...) {
        // A damaged entry: the session's first request reports it.
        co_return false;
    }
}

// Without a stored login the session's first answer replaces the home screen (with the login
// screen, or maintenance), so the window waits for it and appears with that screen instead of
// showing the home frame for a moment. A slow service holds the window back only briefly.
QCoro::Task<void> firstScreenSettled(std::chrono::milliseconds wait) {
    LoginUserNotifier& session = Providers::instance().loginUserNotifier();
    if (!session.hasFirstSyncEnded())
        co_await Async::waitForSignal(&session, &LoginUserNotifier::firstSyncEnded, wait);
}

// A store the start found unreadable is told about over the screen the start settles on: the
// screens the session's first answer leads to dismiss the dialogs shown before them. It waits for
// the window too, so that the alert goes over the dialogs the first screen opens as it is first
// shown (the login screen's language list, which the reset brings back).
QCoro::Task<void> reportSettingsResets(QPointer<RootView> root) {
    co_await firstScreenSettled(std::chrono::milliseconds(ApiClient::requestTimeoutMs()));
    if (root && !root->isVisible())
        co_await Async::waitForSignal(root.data(), &RootView::shown, std::chrono::milliseconds(-1));
    if (!root)
        co_return;
    AppStorage::store()->onSetAside(&SettingsResetNotice::show);
    AppStorage::store()->onKeyMissing(&SettingsUnavailableNotice::show);
}
} // namespace

QCoro::Task<void> run(QPointer<RootView> root, std::function<void()> onFirstFrame) {
    try {
        StartupTrace::mark("run");
        loadConfiguration();
        StartupTrace::mark("configuration");
        // Reading the store first asks the credential store for its key; the warm-up runs before
        // the wait for its answer.
        auto languageRead = AppStorage::read(QStringLiteral("key.language"));
        StartupTrace::mark("settings asked");
        StartupWarmUp::run();
        StartupTrace::mark("warm-up done");
        const auto stored = co_await std::move(languageRead);
        StartupTrace::mark("settings read");
        const Language language =
            stored ? LanguageExt::fromName(*stored).value_or(Language::ENGLISH) : Language::ENGLISH;
        if (!root)
            co_return;
        const bool storedLogin = co_await hasStoredLogin();
        // Without a stored login the session's first answer leads to the login screen (or to
        // maintenance): the home screen would only be built to be replaced.
        StartupTrace::mark("stored login read");
        root->setApp(new App(language, nullptr,
                             storedLogin ? QStringLiteral("/") : QStringLiteral("/login")));
        StartupTrace::mark("screen built");
        if (!storedLogin) {
            co_await firstScreenSettled(kFirstAnswerWait);
            if (!root)
                co_return;
        }
        StartupTrace::mark("first answer");
        if (onFirstFrame)
            onFirstFrame();
        Async::startDetached(reportSettingsResets(root));
    } catch (...) {
        const auto error = std::current_exception();
        // The central handler sends its log entry when it can; no screen exists to show anything.
        Async::reportFailure(error);
        const QString reason = Async::describe(error);
        const QString line = u"Tovalin BASE cannot start: " + reason + u'\n';
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        showStartFailure(reason);
    }
}

void showStartFailure(const QString& reason) {
    // Started from the menu, nobody reads standard error: the reason is shown in a window, and
    // the process ends with 1 once it is closed. Automated runs turn the window off.
    if (qgetenv("TOVALIN_START_FAILURE_WINDOW") == "0") {
        ProcessExit::request(1);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Tovalin BASE"),
                                QStringLiteral("Tovalin BASE cannot start."), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("startFailureBox"));
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [] { ProcessExit::request(1); });
    box->show();
}

RootView* appMain(StartOptions options) {
    // The guarded context: every failure nobody handled ends in the central handler.
    Async::setFailureHandler(&ExceptionHandler::handleException);
    // A proxy that wants a user name and password asks in a dialog over the current screen.
    ProxyAuthentication::setAsker(&ProxyCredentialsModal::ask);
    PlatformServices::bind();
    StartupProbe::installFromEnvironment();
    AppPaths::setAssetsDir(options.assetsDir);
    auto* root = new RootView;
    Async::startDetached(run(root, std::move(options.onFirstFrame)));
    return root;
}
