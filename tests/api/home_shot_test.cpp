/*
 * Takes a screenshot of the home screen with its game list in several states at once: three games
 * downloaded, game 4 reloaded after the service raised its version, games 1 and 3 reserved for
 * launch, and game 32 downloading under a slowed scenario. SHOT_LANG picks the language and
 * SHOT_SCROLL whether the list is centred on game 32.
 */
#include "api_test_environment.h"
#include "app.h"
#include "providers.h"
#include "router.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/notifier/game_list_notifier.h"
#include "view/notifier/launch_reserved_game_list_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/component/game/game_list.h"
#include "view/component/game/game_list_model.h"
#include <QTest>
class HomeShotTest : public QObject {
    Q_OBJECT
private slots:
    void shot() {
        // Any value but "ja", including none, gives English.
        const bool ja = qgetenv("SHOT_LANG") == "ja";
        ScreenTestEnvironment env;
        env.storeLogin(100);
        App app(ja ? Language::JAPANESE : Language::ENGLISH);
        app.resize(1400, 800);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // Waits up to 8 seconds for the first list load; the downloads below look up games in it.
        QTRY_VERIFY_WITH_TIMEOUT(!Providers::instance().gameListNotifier().state().games.isEmpty(), 8000);
        auto& games = Providers::instance().gameListNotifier();
        Async::startDetached(games.downloadBinary(1));
        Async::startDetached(games.downloadBinary(3));
        Async::startDetached(games.downloadBinary(4));
        QTest::qWait(2500);
        // With the version raised, the reload at the next step sees game 4's installed copy behind
        // the service's.
        env.server().bumpGameVersion(4);
        Async::startDetached(games.init());
        QTest::qWait(800);
        auto queue = Providers::instance().launchReservedGameListNotifier();
        for (const Game& g : games.state().games)
            if (g.id == 1 || g.id == 3)
                Async::startDetached(queue->reserveLaunchGame(g));
        // Only the download started after this is slowed, so game 32 should still be in progress
        // when the shot is taken.
        env.server().setScenario(env.server().scenario().patched({{"slow_download", 3000000}}));
        Async::startDetached(games.downloadBinary(32));
        QTest::qWait(3500);
        if (qgetenv("SHOT_SCROLL") == "1") {
            auto* list = app.findChild<GameList*>(QStringLiteral("gameList"));
            list->scrollTo(list->model()->index(list->gameModel()->rowOfGame(32), 0), QAbstractItemView::PositionAtCenter);
            QTest::qWait(800);
        }
        // The name ends with SHOT_SCROLL's raw value: SHOT_LANG=ja and SHOT_SCROLL=1 give
        // home_ja1.png, and both unset give home_en.png.
        app.grab().save(QStringLiteral("/tmp/shots/home_%1%2.png").arg(QLatin1String(ja ? "ja" : "en"), QString::fromLatin1(qgetenv("SHOT_SCROLL"))));
    }
};
QTEST_MAIN(HomeShotTest)
#include "home_shot_test.moc"
