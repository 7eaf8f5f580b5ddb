#include "startup_warm_up.h"

#include "app.h"
#include "data/api/api_client.h"
#include "startup_trace.h"
#include "support/dot_env.h"
#include "view/component/app_logo.h"
#include "view/component/icon_font.h"
#include "view/component/profile_image.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QNetworkAccessManager>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QtConcurrent/QtConcurrentRun>
#endif

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <QDBusConnection>

#include <thread>
#endif

void StartupWarmUp::run() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt's accessibility bridge connects to the session bus when the first screen sets its first
    // accessible name, and the UI thread waits for the connection; without a bus address the bus
    // library first starts a bus of its own, which takes tens of milliseconds. Connecting from a
    // thread of its own now lets that overlap the rest of the start-up.
    std::thread([] { QDBusConnection::sessionBus(); }).detach();
#endif
    StartupTrace::mark("warm-up");
    // Decoded on the thread pool while the fonts load here.
    AppLogo::preload();
    ProfileImage::preloadNoUserPicture();
    // The icon font before any text is measured: adding a font empties Qt's font cache and its
    // list of fonts, so that whatever was loaded before would be looked up and loaded again by
    // the first screen. Not before the system's fonts are listed, though: the font listed last
    // wins among fonts of one family, and a system with a font of the icon font's family (another
    // version of it, say) would otherwise be drawn with that one.
    QFontDatabase::families();
    StartupTrace::mark("fonts listed");
    IconFont::family();
    StartupTrace::mark("icon font");
    QFont font;
    font.setFamilies(App::fontFamilies());
    // Latin and Japanese text, regular and bold (buttons): loads the faces the first screen
    // draws with. Bold usually comes from a font file of its own.
    const QString sample = QStringLiteral("Tovalin BASE ログイン");
    QFontMetrics(font).horizontalAdvance(sample);
    font.setBold(true);
    QFontMetrics(font).horizontalAdvance(sample);
    StartupTrace::mark("text font");

    const auto baseUrl = dotenv().get(QStringLiteral("API_BASE_URL"));
    if (!baseUrl)
        return;
    const QUrl url(*baseUrl);
    if (!url.isValid() || url.host().isEmpty())
        return;
    // The first request of the login session then finds the connection open.
    const auto connect = [url] {
        if (url.scheme() == u"https")
            ApiClient::network().connectToHostEncrypted(url.host(), quint16(url.port(443)));
        else if (url.scheme() == u"http")
            ApiClient::network().connectToHost(url.host(), quint16(url.port(80)));
    };
#ifdef Q_OS_WIN
    // Windows' proxy settings may name an automatic configuration script, which the system
    // fetches and runs on the first question (seconds on a slow network, on the asking thread):
    // asked on a worker thread, the window does not wait for it; later questions find it cached.
    if (QNetworkProxyFactory::usesSystemConfiguration()) {
        QtConcurrent::run([url] {
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        }).then(qApp, connect);
        return;
    }
#endif
    connect();
}
