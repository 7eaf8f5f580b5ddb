/*
 * Tests the domain records' JSON reading and writing, their equality rules, text forms, localized
 * names, icon choice and enumeration helpers. A name-to-function table turns each record type into
 * a read-then-write step, so table rows can drive any record the same way. Some rows expect the
 * written JSON to equal the input, some expect writing to normalise values, and some expect
 * reading to throw a TypeFailure naming the culprit. Records held through shared pointers compare
 * by identity and the rest field by field, which the static checks and identityAndFieldEquality
 * pin down. The zone is fixed first so local birthdays have one meaning.
 */
#include "domain/constant/country.h"
#include "domain/constant/game_download_status.h"
#include "domain/constant/platform_info_update_status.h"
#include "domain/constant/service_format.h"
#include "domain/exception/type_failure.h"
#include "domain/model/auth.h"
#include "domain/model/body_part.h"
#include "domain/model/bookmark.h"
#include "domain/model/facility.h"
#include "domain/model/game.h"
#include "domain/model/game_binary.h"
#include "domain/model/game_criteria.h"
#include "domain/model/information.h"
#include "domain/model/move.h"
#include "domain/model/plan.h"
#include "domain/model/platform_info.h"
#include "domain/model/saved_game_binary.h"
#include "domain/model/sensor.h"
#include "domain/model/staff_role.h"
#include "domain/model/temporary_auth.h"
#include "domain/model/user.h"

#include <QtTest>

#include <concepts>
#include <functional>

using Json = nlohmann::ordered_json;

// Identity records must not grow a field equality by accident; the others need one.
static_assert(!std::equality_comparable<User>);
static_assert(!std::equality_comparable<BodyPart>);
static_assert(!std::equality_comparable<Auth>);
// Game, Move and TemporaryAuth must offer ==, which QCOMPARE and the equality slot call directly.
static_assert(std::equality_comparable<Game>);
static_assert(std::equality_comparable<Move>);
static_assert(std::equality_comparable<TemporaryAuth>);

namespace {

// Test texts write JSON and quoted values with ' for ", which keeps them readable without raw
// literals (moc misreads those).
QString text(const char* utf8) {
    // Every ' becomes ", so JSON and expected strings cannot hold a literal single quote. In
    // textForms the expected \' therefore turns into an escaped double quote.
    return QString::fromUtf8(utf8).replace(u'\'', u'"');
}

// Shared fixture used alone and nested as a user's workplace. The null phone_number covers an
// absent optional string.
const char* const kFacility =
    "{'id':3,'name':'Sunrise Day Care','organization':'Sunrise Welfare Corp.',"
    "'service_formats':[1,5,9],'num_of_therapist':4,'user_capacity':25,"
    "'website':'https://sunrise.example/','phone_number':null}";

// The version has both pre-release and build parts, so reading and writing must keep each of them.
const char* const kGameBinary = "{'game_id':12,'version':'1.4.0-beta.2+build.7',"
                                "'binary_url':'https://cdn.example/games/12/game.zip'}";

// Mixes present and null roles so text forms and equality see both kinds.
const char* const kStaffRole =
    "{'credit':'Studio Lark','graphic':null,'program':'K. Ono','planning':null,'sound':'Rin'}";

// Builds a complete game with every list present. The outer text is quote-swapped before arg(), so
// the nested fixtures must go through text() themselves.
QString gameJson() {
    return text("{'id':12,'name':'Balloon Pop','is_favorite':true,"
                "'icon_url':'https://cdn.example/icon.png','logo_url':null,"
                "'text':'Reach up and pop.','latest_binary':%1,"
                "'body_parts':[{'id':1,'name':'Arm','name_ja':'腕','icon_url':null}],"
                "'moves':[{'id':2,'name':'Reach','name_ja':'伸ばす',"
                "'icon_url_a':'https://cdn.example/a.png','icon_url_b':null}],"
                "'sensors':[{'id':5,'name':'Camera','icon_url':null}],"
                "'plans':[{'id':1,'is_premium':0},{'id':2,'is_premium':1}],"
                "'staff_role':%2}")
        .arg(text(kGameBinary), text(kStaffRole));
}

// A full user with workplace, local birthday, desired body part and plan. The country uses its
// lower-case wire value.
QString userJson() {
    return text("{'id':41,'workplace':%1,'name':'staff41',"
                "'email':'staff41@sunrise.example','full_name':'Tono Aki',"
                "'full_name_kana':'トノ アキ','country':'japan',"
                "'birthday':'1988-11-23 00:00:00','is_epilepsy':false,"
                "'disease_name':null,"
                "'desired_body_part':{'id':1,'name':'Arm','name_ja':'腕',"
                "'icon_url':'https://cdn.example/arm.png'},"
                "'plan':{'id':2,'is_premium':1}}")
        .arg(text(kFacility));
}

// Parses into ordered_json, which keeps keys in insertion order, so dumped output shows the order
// toJson wrote them in.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}

// Some fromJson results are pointers and others plain values. The requires check picks -> when the
// record has a toJson reachable that way and . otherwise, so one template serves both.
template <typename T> Json written(const T& record) {
    if constexpr (requires { record->toJson(); })
        return record->toJson();
    else
        return record.toJson();
}

using Rewrite = std::function<Json(const Json&)>;

// Reading happens on each call, so a TypeFailure from T::fromJson propagates out of the returned
// function.
template <typename T> Rewrite rewriteOf() {
    return [](const Json& json) { return written(T::fromJson(json)); };
}

// Every record with a JSON form, by name: read, then write again.
const QHash<QString, Rewrite>& rewriters() {
    // Built once, on the first call, as a function-local static and returned by reference. Rows
    // name records by these exact keys; a name not listed fails the contains check in the slots.
    static const QHash<QString, Rewrite> all = {
        {QStringLiteral("User"), rewriteOf<User>()},
        {QStringLiteral("Facility"), rewriteOf<Facility>()},
        {QStringLiteral("Plan"), rewriteOf<Plan>()},
        {QStringLiteral("BodyPart"), rewriteOf<BodyPart>()},
        {QStringLiteral("Move"), rewriteOf<Move>()},
        {QStringLiteral("Sensor"), rewriteOf<Sensor>()},
        {QStringLiteral("StaffRole"), rewriteOf<StaffRole>()},
        {QStringLiteral("GameBinary"), rewriteOf<GameBinary>()},
        {QStringLiteral("Game"), rewriteOf<Game>()},
        {QStringLiteral("Information"), rewriteOf<Information>()},
        {QStringLiteral("PlatformInfo"), rewriteOf<PlatformInfo>()},
        {QStringLiteral("Auth"), rewriteOf<Auth>()},
        {QStringLiteral("Bookmark"), rewriteOf<Bookmark>()},
        {QStringLiteral("SavedGameBinary"), rewriteOf<SavedGameBinary>()},
    };
    return all;
}

// Reads a game straight from JSON text; a shape error throws TypeFailure to the caller.
Game readGame(const QString& text) {
    return Game::fromJson(parse(text));
}

} // namespace

// Each _data function feeds the slot of the same name without the suffix.
class DomainRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Must run before the data functions build LocalTime birthdays in their expectations.
    void initTestCase() {
        // A fixed zone without daylight saving, so local birthdays mean the same everywhere.
        qputenv("TZ", "JST-9");
    }

    // same() rows expect the written JSON to equal the input, so key order and every value survive
    // a round trip. The explicit rows after them give inputs that writing normalises.
    void writingKeepsKeyOrderAndValues_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");

        auto same = [](const char* tag, const char* record, const QString& json) {
            QTest::newRow(tag) << QString::fromLatin1(record) << json << json;
        };
        same("user", "User", userJson());
        // Every optional member is written as an explicit null, not left out.
        same("user, everything optional absent", "User",
             text("{'id':1,'workplace':null,'name':null,'email':'a@b.example',"
                  "'full_name':null,'full_name_kana':null,'country':null,"
                  "'birthday':null,'is_epilepsy':null,'disease_name':null,"
                  "'desired_body_part':null,'plan':null}"));
        same("facility", "Facility", text(kFacility));
        same("plan", "Plan", text("{'id':9,'is_premium':1}"));
        same("body part", "BodyPart",
             text("{'id':1,'name':'Leg','name_ja':'脚','icon_url':'https://x/leg'}"));
        same("move", "Move",
             text("{'id':2,'name':'Squat','name_ja':'しゃがむ',"
                  "'icon_url_a':'https://x/a','icon_url_b':'https://x/b'}"));
        same("sensor", "Sensor", text("{'id':5,'name':'Balance board','icon_url':null}"));
        same("staff role", "StaffRole", text(kStaffRole));
        same("game binary", "GameBinary", text(kGameBinary));
        same("game", "Game", gameJson());
        same("information", "Information",
             text("{'id':8,'title':'Maintenance','text':'Sunday 2:00',"
                  "'is_important':1,'is_read':false}"));
        same("platform info", "PlatformInfo",
             text("{'id':4,'url':'https://cdn.example/base/3.2.0.zip',"
                  "'version':'3.2.0'}"));
        same("auth", "Auth", text("{'token':'abc.def'}"));
        // Game ids keep their order and their duplicates.
        same("bookmark", "Bookmark", text("{'app_user_id':41,'game_ids':[12,3,12]}"));
        // An empty list stays an empty array rather than becoming null.
        same("bookmark, empty queue", "Bookmark", text("{'app_user_id':41,'game_ids':[]}"));
        same("saved game binary", "SavedGameBinary",
             text("{'id':12,'version':'1.0.0',"
                  "'binary_path':'/home/u/.cache/Tovalin/12-game'}"));

        // Keys come out in the record's own order whatever order they came in.
        QTest::newRow("plan, keys reordered")
            << QStringLiteral("Plan") << text("{'is_premium':1,'id':9}")
            << text("{'id':9,'is_premium':1}");
        // Versions are written in canonical form: 3.1.02 becomes 3.1.2.
        QTest::newRow("version written canonical")
            << QStringLiteral("SavedGameBinary")
            << text("{'id':1,'version':'3.1.02','binary_path':'p'}")
            << text("{'id':1,'version':'3.1.2','binary_path':'p'}");
        // A one-part version is padded to three parts: 2 becomes 2.0.0.
        QTest::newRow("short version completed")
            << QStringLiteral("PlatformInfo")
            << text("{'id':1,'url':'https://x/r.zip','version':'2'}")
            << text("{'id':1,'url':'https://x/r.zip','version':'2.0.0'}");
        // URLs are written percent-encoded, so the space becomes %20.
        QTest::newRow("URL written encoded")
            << QStringLiteral("GameBinary")
            << text("{'game_id':1,'version':'1.0.0','binary_url':'https://x/a b.zip'}")
            << text("{'game_id':1,'version':'1.0.0','binary_url':'https://x/a%20b.zip'}");
        // Members missing from a facility get defaults on reading: an empty list, zero counts and
        // null strings, all written out.
        QTest::newRow("missing optional members written as null")
            << QStringLiteral("Facility") << text("{'id':1,'name':'n','organization':'o'}")
            << text("{'id':1,'name':'n','organization':'o','service_formats':[],"
                    "'num_of_therapist':0,'user_capacity':0,'website':null,"
                    "'phone_number':null}");
        // Null counts and a null list read the same as missing ones: 0 and empty.
        QTest::newRow("null counts read as 0")
            << QStringLiteral("Facility")
            << text("{'id':1,'name':'n','organization':'o','service_formats':null,"
                    "'num_of_therapist':null,'user_capacity':null}")
            << text("{'id':1,'name':'n','organization':'o','service_formats':[],"
                    "'num_of_therapist':0,'user_capacity':0,'website':null,"
                    "'phone_number':null}");
        // Missing or null lists and a missing favourite flag read as empty and false, and writing
        // then fills in every key.
        QTest::newRow("game without lists and favourite")
            << QStringLiteral("Game")
            << text("{'id':1,'name':'g','text':'t','latest_binary':%1,"
                    "'body_parts':null,'moves':null,'staff_role':%2}")
                   .arg(text(kGameBinary), text(kStaffRole))
            << text("{'id':1,'name':'g','is_favorite':false,'icon_url':null,"
                    "'logo_url':null,'text':'t','latest_binary':%1,'body_parts':[],"
                    "'moves':[],'sensors':[],'plans':[],'staff_role':%2}")
                   .arg(text(kGameBinary), text(kStaffRole));
        // Integer flags are written back as 0 or 1: 2 becomes 1 here and -1 becomes 0 below,
        // matching flagsReadFromIntegers.
        QTest::newRow("premium 2 written as 1")
            << QStringLiteral("Plan") << text("{'id':1,'is_premium':2}")
            << text("{'id':1,'is_premium':1}");
        QTest::newRow("negative premium written as 0")
            << QStringLiteral("Plan") << text("{'id':1,'is_premium':-1}")
            << text("{'id':1,'is_premium':0}");
        QTest::newRow("important 7 written as 1")
            << QStringLiteral("Information")
            << text("{'id':1,'title':'t','text':'x','is_important':7,'is_read':true}")
            << text("{'id':1,'title':'t','text':'x','is_important':1,'is_read':true}");
        // The offset is applied on reading: midnight at +09:00 is 15:00 UTC the previous day.
        // Writing keeps those UTC fields and adds no zone.
        QTest::newRow("birthday with zone written in UTC fields")
            << QStringLiteral("User")
            << text("{'id':1,'email':'e','birthday':'1990-05-01T00:00:00+09:00'}")
            << text("{'id':1,'workplace':null,'name':null,'email':'e',"
                    "'full_name':null,'full_name_kana':null,'country':null,"
                    "'birthday':'1990-04-30 15:00:00','is_epilepsy':null,"
                    "'disease_name':null,'desired_body_part':null,'plan':null}");
    }

    // Both sides are dumped from ordered_json, so the comparison sees key order and number forms.
    // Parsing the expected text too removes any spacing differences in the literal.
    void writingKeepsKeyOrderAndValues() {
        QFETCH(QString, record);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QVERIFY(rewriters().contains(record));
        const Json output = rewriters().value(record)(parse(json));
        QCOMPARE(QString::fromStdString(output.dump()),
                 QString::fromStdString(parse(expected).dump()));
    }

    // Each row gives JSON a record must refuse and a word the failure text must contain, usually
    // the offending key. Nested failures name the inner key or record, such as is_premium inside a
    // user's plan.
    void readingFailsOnWrongShape_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");

        const QString binary = text(kGameBinary);
        const QString staff = text(kStaffRole);
        // Supplies id, name and text so each row only adds the members under test.
        auto gameWith = [&](const QString& members) {
            return text("{'id':1,'name':'g','text':'t',%1}").arg(members);
        };
        auto row = [](const char* tag, const char* record, const QString& json, const char* key) {
            QTest::newRow(tag) << QString::fromLatin1(record) << json << QString::fromLatin1(key);
        };

        row("game without latest_binary", "Game", gameWith(text("'staff_role':%1").arg(staff)),
            "latest_binary");
        row("game without staff_role", "Game", gameWith(text("'latest_binary':%1").arg(binary)),
            "staff_role");
        row("game with null staff_role", "Game",
            gameWith(text("'latest_binary':%1,'staff_role':null").arg(binary)), "staff_role");
        row("game with body_parts as object", "Game",
            gameWith(text("'latest_binary':%1,'staff_role':%2,'body_parts':{}").arg(binary, staff)),
            "body_parts");
        // A null element inside moves is reported by the record name Move, not by a key.
        row("game with a null move", "Game",
            gameWith(text("'latest_binary':%1,'staff_role':%2,'moves':[null]").arg(binary, staff)),
            "Move");
        // is_favorite must be a JSON boolean; 1 is refused even though other flags are integers on
        // the wire.
        row("game with is_favorite as 1", "Game",
            gameWith(text("'latest_binary':%1,'staff_role':%2,'is_favorite':1").arg(binary, staff)),
            "is_favorite");
        row("game id with a fraction", "Game",
            text("{'id':1.0,'name':'g','text':'t','latest_binary':%1,'staff_role':%2}")
                .arg(binary, staff),
            "id");
        // is_read is a boolean on the wire while is_important is an integer. So 0 and 1 are
        // refused here, and true is refused for is_important.
        row("is_read as 0", "Information",
            text("{'id':1,'title':'t','text':'x','is_important':0,'is_read':0}"), "is_read");
        row("is_read as 1", "Information",
            text("{'id':1,'title':'t','text':'x','is_important':0,'is_read':1}"), "is_read");
        row("is_important as boolean", "Information",
            text("{'id':1,'title':'t','text':'x','is_important':true,'is_read':true}"),
            "is_important");
        row("is_premium as boolean", "Plan", text("{'id':1,'is_premium':true}"), "is_premium");
        // 1.0 is a JSON float and is refused even where any integer would be read as a flag.
        row("is_premium with a fraction", "Plan", text("{'id':1,'is_premium':1.0}"), "is_premium");
        row("is_premium missing", "Plan", text("{'id':1}"), "is_premium");
        row("facility without organization", "Facility", text("{'id':1,'name':'n'}"),
            "organization");
        row("service format with a fraction", "Facility",
            text("{'id':1,'name':'n','organization':'o','service_formats':[1,2.5]}"),
            "service_formats");
        row("therapists as text", "Facility",
            text("{'id':1,'name':'n','organization':'o','num_of_therapist':'4'}"),
            "num_of_therapist");
        row("user without email", "User", text("{'id':1}"), "email");
        row("user with unreadable birthday", "User",
            text("{'id':1,'email':'e','birthday':'23.11.1988'}"), "birthday");
        row("user with workplace as text", "User",
            text("{'id':1,'email':'e','workplace':'Sunrise'}"), "workplace");
        row("user with a broken plan", "User", text("{'id':1,'email':'e','plan':{'id':1}}"),
            "is_premium");
        row("body part without name_ja", "BodyPart", text("{'id':1,'name':'Arm'}"), "name_ja");
        row("move icon as number", "Move", text("{'id':1,'name':'a','name_ja':'b','icon_url_a':3}"),
            "icon_url_a");
        row("sensor id as text", "Sensor", text("{'id':'5','name':'Camera'}"), "id");
        row("staff credit as number", "StaffRole", text("{'credit':1}"), "credit");
        row("binary with bad version", "GameBinary",
            text("{'game_id':1,'version':'one','binary_url':'https://x'}"), "version");
        // An empty version is refused, as the version converter does with blank input.
        row("binary with empty version", "GameBinary",
            text("{'game_id':1,'version':'','binary_url':'https://x'}"), "version");
        row("binary without URL", "GameBinary", text("{'game_id':1,'version':'1'}"), "binary_url");
        row("release with unparsable URL", "PlatformInfo",
            text("{'id':1,'url':'http://[::1','version':'1.0.0'}"), "url");
        row("auth token as null", "Auth", text("{'token':null}"), "token");
        row("bookmark without game_ids", "Bookmark", text("{'app_user_id':1}"), "game_ids");
        row("bookmark with null game_ids", "Bookmark", text("{'app_user_id':1,'game_ids':null}"),
            "game_ids");
        row("bookmark with a text id", "Bookmark", text("{'app_user_id':1,'game_ids':[1,'2']}"),
            "game_ids");
        // 18446744073709551615 is the largest unsigned 64-bit value. It parses as an unsigned JSON
        // number but does not fit qint64, so reading id must fail.
        row("saved binary id beyond 64 bits", "SavedGameBinary",
            text("{'id':18446744073709551615,'version':'1','binary_path':'p'}"), "id");
        // A top-level array has no key to blame, so the message must name the record.
        row("array instead of object", "Auth", text("['token']"), "Auth");
    }

    // A successful read fails through QFAIL. An exception other than TypeFailure is not caught and
    // leaves the slot.
    void readingFailsOnWrongShape() {
        QFETCH(QString, record);
        QFETCH(QString, json);
        QFETCH(QString, key);
        QVERIFY(rewriters().contains(record));
        const Json input = parse(json);
        try {
            rewriters().value(record)(input);
            QFAIL("reading succeeded");
        } catch (const TypeFailure& failure) {
            // The text must lead to the culprit.
            const QString text = QString::fromStdString(failure.what());
            QVERIFY2(text.contains(key), qPrintable(text));
        }
    }

    // Checks the values read, not just the JSON written back: nested records, localized names,
    // absent icons, and the defaults a bare game gets.
    void readsFieldsAndDefaults() {
        const Game game = readGame(gameJson());
        QCOMPARE(game.id, qint64(12));
        // The binary's game_id arrives in the GameBinaryId field.
        QCOMPARE(game.latestBinary.GameBinaryId, qint64(12));
        QCOMPARE(game.latestBinary.version.toString(), QStringLiteral("1.4.0-beta.2+build.7"));
        QCOMPARE(game.latestBinary.binaryUrl,
                 QUrl(QStringLiteral("https://cdn.example/games/12/game.zip")));
        QCOMPARE(game.bodyParts.size(), 1);
        QCOMPARE(game.bodyParts.first()->nameJa(), QStringLiteral("腕"));
        QCOMPARE(game.moves.first().iconUrlA(),
                 std::optional(QStringLiteral("https://cdn.example/a.png")));
        QVERIFY(!game.moves.first().iconUrlB());
        // is_premium 0 and 1 become false and true.
        QCOMPARE(game.plans, (QList<Plan>{{1, false}, {2, true}}));
        QVERIFY(!game.staffRole.graphic);
        QCOMPARE(game.staffRole.sound, std::optional(QStringLiteral("Rin")));

        // An empty staff_role object reads as a default StaffRole; readingFailsOnWrongShape shows
        // a null or missing one is refused.
        const Game bare =
            readGame(text("{'id':1,'name':'g','text':'t','latest_binary':%1,'staff_role':{}}")
                         .arg(text(kGameBinary)));
        QVERIFY(!bare.isFavorite);
        QVERIFY(bare.bodyParts.isEmpty());
        QVERIFY(bare.moves.isEmpty());
        QVERIFY(bare.sensors.isEmpty());
        QVERIFY(bare.plans.isEmpty());
        QCOMPARE(bare.staffRole, StaffRole{});

        const UserPtr user = User::fromJson(parse(userJson()));
        QCOMPARE(user->workplace->serviceFormats, (QList<qint64>{1, 5, 9}));
        // The birthday text has no zone, so it reads as local midnight in the fixed zone set by
        // initTestCase.
        QCOMPARE(user->birthday,
                 std::optional(QDateTime(QDate(1988, 11, 23), QTime(0, 0), Qt::LocalTime)));
        QCOMPARE(user->isEpilepsy, std::optional(false));
        // Only the present icon URL is listed; a null one would add nothing.
        QCOMPARE(user->desiredBodyPart->iconUrls(),
                 QStringList{QStringLiteral("https://cdn.example/arm.png")});
        QCOMPARE(user->plan, std::optional(Plan{2, true}));
        // The country is kept as its wire text, compared here through the wire value for JAPAN.
        QCOMPARE(user->country, std::optional(CountryExt::wireValue(Country::JAPAN)));

        // An empty game_ids array is accepted, unlike a null or missing one.
        const Bookmark empty = Bookmark::fromJson(parse(text("{'app_user_id':4,'game_ids':[]}")));
        QCOMPARE(empty, (Bookmark{4, {}}));
    }

    // Integer flags read as true for positive values and false for zero and negatives: 2 gives
    // true, -3 gives false.
    void flagsReadFromIntegers_data() {
        QTest::addColumn<int>("wire");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("-3") << -3 << false;
    }

    void flagsReadFromIntegers() {
        QFETCH(int, wire);
        QFETCH(bool, expected);
        // The same wire value goes to Plan and Information, so both integer flags are held to one
        // rule.
        Json plan = {{"id", 1}, {"is_premium", wire}};
        QCOMPARE(Plan::fromJson(plan).isPremium, expected);
        Json notice = {
            {"id", 1}, {"title", "t"}, {"text", "x"}, {"is_important", wire}, {"is_read", false}};
        QCOMPARE(Information::fromJson(notice).isImportant, expected);
    }

    // A full name splits at single spaces into a family name first and a given name second. A
    // QVariant without a value stands for no full name at all, unlike an empty string.
    void userNames_data() {
        QTest::addColumn<QVariant>("fullName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("firstName");
        QTest::newRow("family and given") << QVariant(QStringLiteral("Tono Aki"))
                                          << QStringLiteral("Tono") << QStringLiteral("Aki");
        QTest::newRow("no space") << QVariant(QStringLiteral("Tono")) << QStringLiteral("Tono")
                                  << QString();
        QTest::newRow("none") << QVariant() << QString() << QString();
        QTest::newRow("empty") << QVariant(QString()) << QString() << QString();
        // Pieces after the second are dropped.
        QTest::newRow("third piece ignored") << QVariant(QStringLiteral("Tono Aki Mae"))
                                             << QStringLiteral("Tono") << QStringLiteral("Aki");
        // Two spaces leave an empty piece between them, so the given name is empty. The split is
        // on each space, not on runs of whitespace.
        QTest::newRow("two spaces")
            << QVariant(QStringLiteral("Tono  Aki")) << QStringLiteral("Tono") << QString();
        // A leading space makes the first piece empty, so the family name is empty and the given
        // name is the word after it.
        QTest::newRow("leading space")
            << QVariant(QStringLiteral(" Aki")) << QString() << QStringLiteral("Aki");
        QTest::newRow("trailing space")
            << QVariant(QStringLiteral("Tono ")) << QStringLiteral("Tono") << QString();
        QTest::newRow("japanese") << QVariant(QStringLiteral("遠野 亜紀")) << QStringLiteral("遠野")
                                  << QStringLiteral("亜紀");
    }

    void userNames() {
        QFETCH(QVariant, fullName);
        QFETCH(QString, lastName);
        QFETCH(QString, firstName);
        User user;
        // Only assigned when the row has a value, so the none row checks a User whose fullName was
        // never set.
        if (fullName.isValid())
            user.fullName = fullName.toString();
        QCOMPARE(user.lastName(), lastName);
        QCOMPARE(user.firstName(), firstName);
    }

    // Game equality compares body parts by pointer and every other member by value.
    void identityAndFieldEquality() {
        // Two readings of the same body parts are different objects, so the games differ.
        const Game first = readGame(gameJson());
        const Game second = readGame(gameJson());
        QVERIFY(first.bodyParts.first() != second.bodyParts.first());
        QVERIFY(first != second);

        // Sharing the same body part objects, everything else compares field by field.
        Game copy = second;
        // Copying the list copies the pointers, so both games now share the same body-part objects
        // and compare equal.
        copy.bodyParts = first.bodyParts;
        QVERIFY(copy == first);
        // Changing only the second icon of one move is enough to make the games differ.
        copy.moves[0] = Move(2, QStringLiteral("Reach"), QStringLiteral("伸ばす"),
                             QStringLiteral("https://cdn.example/a.png"),
                             QStringLiteral("https://cdn.example/b.png"));
        QVERIFY(copy != first);
        copy = first;
        copy.plans.append(Plan{3, false});
        QVERIFY(copy != first);
        copy = first;
        // Dropping only the build part keeps the games equal, because version comparison does not
        // look at build text.
        copy.latestBinary.version = Version::parse(QStringLiteral("1.4.0-beta.2"));
        QVERIFY2(copy == first, "the build text does not make a different version");

        // Without body parts, two readings are equal.
        Game a = first;
        Game b = second;
        a.bodyParts.clear();
        b.bodyParts.clear();
        QVERIFY(a == b);

        const UserPtr userA = User::fromJson(parse(userJson()));
        const UserPtr userB = User::fromJson(parse(userJson()));
        // Users compare by pointer: two readings are unequal even though they write identical
        // JSON.
        QVERIFY(userA != userB);
        QCOMPARE(userA->toJson().dump(), userB->toJson().dump());

        const Json token = {{"token", "t"}};
        const AuthPtr authA = Auth::fromJson(token);
        const AuthPtr authB = Auth::fromJson(token);
        QVERIFY(authA != authB);
        // TemporaryAuth compares its auth by pointer and the rest by value. The same Auth object
        // gives equality, a separately read Auth with the same token does not, and a missing plan
        // id also differs.
        QVERIFY((TemporaryAuth{authA, 1, 2, true}) == (TemporaryAuth{authA, 1, 2, true}));
        QVERIFY((TemporaryAuth{authA, 1, 2, true}) != (TemporaryAuth{authB, 1, 2, true}));
        QVERIFY((TemporaryAuth{authA, 1, 2, true}) !=
                (TemporaryAuth{authA, 1, std::nullopt, true}));

        // Facility has value equality, so two readings of the same JSON compare equal.
        QCOMPARE(Facility::fromJson(parse(text(kFacility))),
                 Facility::fromJson(parse(text(kFacility))));
        // List order counts in Bookmark equality.
        QVERIFY((Bookmark{1, {1, 2}}) != (Bookmark{1, {2, 1}}));
    }

    // toString forms read Name(field: value, ...). Strings are in double quotes, written with '
    // here; absent values are a bare null; numbers, flags and versions are unquoted; lists are in
    // brackets and nested records use their own form.
    void textForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("facility") << Facility::fromJson(parse(text(kFacility))).toString()
                                  << text("Facility(id: 3, name: 'Sunrise Day Care', "
                                          "organization: 'Sunrise Welfare Corp.', "
                                          "serviceFormats: [1, 5, 9], numOfTherapist: 4, "
                                          "userCapacity: 25, website: 'https://sunrise.example/', "
                                          "phoneNumber: null)");
        QTest::newRow("game binary")
            << GameBinary::fromJson(parse(text(kGameBinary))).toString()
            << text("GameBinary(GameBinaryId: 12, version: 1.4.0-beta.2+build.7, "
                    "binaryUrl: 'https://cdn.example/games/12/game.zip')");
        QTest::newRow("plan") << Plan{7, true}.toString()
                              << QStringLiteral("Plan(id: 7, isPremium: true)");
        QTest::newRow("bookmark") << Bookmark{41, {12, 3}}.toString()
                                  << QStringLiteral("Bookmark(appUserId: 41, gameIds: [12, 3])");
        QTest::newRow("empty list") << Bookmark{41, {}}.toString()
                                    << QStringLiteral("Bookmark(appUserId: 41, gameIds: [])");
        // Inside a string, a double quote gets a backslash before it and a backslash is doubled.
        QTest::newRow("quotes escaped")
            << StaffRole{text("say 'hi' \\o/"), {}, {}, {}, {}}.toString()
            << text("StaffRole(credit: 'say \\'hi\\' \\\\o/', graphic: null, "
                    "program: null, planning: null, sound: null)");
        // The word null inside a string keeps its quotes, so it cannot be mistaken for an absent
        // value.
        QTest::newRow("text null is not absent")
            << StaffRole{QStringLiteral("null"), {}, {}, {}, {}}.toString()
            << text("StaffRole(credit: 'null', graphic: null, program: null, "
                    "planning: null, sound: null)");
        // The token text is replaced by <hidden> in the nested Auth form.
        QTest::newRow("temporary auth hides the token")
            << TemporaryAuth{std::make_shared<const Auth>(Auth{QStringLiteral("secret-token")}), 5,
                             std::nullopt, false}
                   .toString()
            << QStringLiteral("TemporaryAuth(auth: Auth(token: <hidden>), appUserId: 5, "
                              "planId: null, isPremium: false)");
        // A default TemporaryAuth has every member absent, and each prints as null.
        QTest::newRow("temporary auth without login")
            << TemporaryAuth{}.toString()
            << QStringLiteral(
                   "TemporaryAuth(auth: null, appUserId: null, planId: null, isPremium: null)");
        // The version prints in canonical form: 3.1.02 as 3.1.2.
        QTest::newRow("saved game binary")
            << SavedGameBinary{12, Version::parse(QStringLiteral("3.1.02")), QStringLiteral("/g")}
                   .toString()
            << text("SavedGameBinary(id: 12, version: 3.1.2, binaryPath: '/g')");
        QTest::newRow("game nests records and lists")
            << readGame(gameJson()).toString()
            << text("Game(id: 12, name: 'Balloon Pop', isFavorite: true, "
                    "iconUrl: 'https://cdn.example/icon.png', logoUrl: null, "
                    "text: 'Reach up and pop.', latestBinary: GameBinary(GameBinaryId: 12, "
                    "version: 1.4.0-beta.2+build.7, "
                    "binaryUrl: 'https://cdn.example/games/12/game.zip'), "
                    "bodyParts: [BodyPart(id: 1, name: 'Arm', nameJa: '腕', iconUrl: null)], "
                    "moves: [Move(id: 2, name: 'Reach', nameJa: '伸ばす', "
                    "iconUrlA: 'https://cdn.example/a.png', iconUrlB: null)], "
                    "sensors: [Sensor(id: 5, name: 'Camera', iconUrl: null)], "
                    "plans: [Plan(id: 1, isPremium: false), Plan(id: 2, isPremium: true)], "
                    "staffRole: StaffRole(credit: 'Studio Lark', graphic: null, "
                    "program: 'K. Ono', planning: null, sound: 'Rin'))");
        QTest::newRow("information")
            << Information{8, QStringLiteral("t"), QStringLiteral("x"), true, false}.toString()
            << text("Information(id: 8, title: 't', text: 'x', isImportant: true, isRead: false)");
        // A two-part version prints padded, 3.2 as 3.2.0, and the URL is in double quotes.
        QTest::newRow("platform info")
            << PlatformInfo{4, QUrl(QStringLiteral("https://cdn.example/r.zip")),
                            Version::parse(QStringLiteral("3.2"))}
                   .toString()
            << text("PlatformInfo(id: 4, url: 'https://cdn.example/r.zip', version: 3.2.0)");
    }

    // The forms are computed in the data function; this slot only compares them.
    void textForms() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Japanese locales pick name_ja. Any other language, including English with a Japanese
    // territory, and French, falls back to name. A sensor has one name for every locale.
    void criteriaNamesAndIcons_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("bodyPartName");
        QTest::addColumn<QString>("moveName");
        QTest::newRow("ja") << QStringLiteral("ja") << QStringLiteral("腕")
                            << QStringLiteral("伸ばす");
        // QLocale gives "ja" its default territory, so ja_JP is the same locale.
        QTest::newRow("ja_JP") << QStringLiteral("ja_JP") << QStringLiteral("腕")
                               << QStringLiteral("伸ばす");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Arm")
                            << QStringLiteral("Reach");
        QTest::newRow("en_JP") << QStringLiteral("en_JP") << QStringLiteral("Arm")
                               << QStringLiteral("Reach");
        QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("Arm")
                            << QStringLiteral("Reach");
    }

    // All three kinds are used through GameCriteria references, so getName and id are checked
    // through the shared base.
    void criteriaNamesAndIcons() {
        QFETCH(QString, locale);
        QFETCH(QString, bodyPartName);
        QFETCH(QString, moveName);
        const Game game = readGame(gameJson());
        const QLocale qlocale(locale);
        // bodyParts holds pointers and is dereferenced; moves and sensors hold values.
        const GameCriteria& bodyPart = *game.bodyParts.first();
        const GameCriteria& move = game.moves.first();
        const GameCriteria& sensor = game.sensors.first();
        QCOMPARE(bodyPart.getName(qlocale), bodyPartName);
        QCOMPARE(move.getName(qlocale), moveName);
        QCOMPARE(sensor.getName(qlocale), QStringLiteral("Camera"));
        QCOMPARE(bodyPart.id(), qint64(1));
        QCOMPARE(move.id(), qint64(2));
        QCOMPARE(sensor.id(), qint64(5));
    }

    // With both icons, the timestamp's parity chooses: even picks A and odd picks B, negatives
    // included. With one icon, that icon is used for any timestamp; with none, the result is
    // absent.
    void iconByTimestamp_data() {
        QTest::addColumn<QVariant>("iconA");
        QTest::addColumn<QVariant>("iconB");
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<QVariant>("expected");

        const QVariant a(QStringLiteral("https://x/a.png"));
        const QVariant b(QStringLiteral("https://x/b.png"));
        QTest::newRow("two icons, even second") << a << b << qint64(1700000000) << a;
        QTest::newRow("two icons, odd second") << a << b << qint64(1700000001) << b;
        QTest::newRow("two icons, zero") << a << b << qint64(0) << a;
        // -1 % 2 is -1 in C++, and the rule must still count it as odd.
        QTest::newRow("two icons, negative odd") << a << b << qint64(-1) << b;
        QTest::newRow("two icons, negative even") << a << b << qint64(-2) << a;
        QTest::newRow("only first") << a << QVariant() << qint64(1) << a;
        QTest::newRow("only second") << QVariant() << b << qint64(0) << b;
        QTest::newRow("none") << QVariant() << QVariant() << qint64(1) << QVariant();
    }

    void iconByTimestamp() {
        QFETCH(QVariant, iconA);
        QFETCH(QVariant, iconB);
        QFETCH(qint64, timestamp);
        QFETCH(QVariant, expected);
        // A QVariant without a value maps to an absent string.
        auto optional = [](const QVariant& value) {
            return value.isValid() ? std::optional(value.toString()) : std::nullopt;
        };
        const Move move(1, QStringLiteral("m"), QStringLiteral("m"), optional(iconA),
                        optional(iconB));
        QCOMPARE(GameCriteriaExt::getIconUrlByTimestamp(move, timestamp), optional(expected));
        // The single-icon kinds follow the same rule.
        const Sensor sensor(1, QStringLiteral("s"), optional(iconA));
        QCOMPARE(GameCriteriaExt::getIconUrlByTimestamp(sensor, timestamp), optional(iconA));
    }

    // toString joins the type name and constant with a dot. Country's wire value is the lower-case
    // name, and reading it back is case-sensitive, so Japan is refused.
    void enumerations() {
        QCOMPARE(CountryExt::toString(Country::JAPAN), QStringLiteral("Country.JAPAN"));
        QCOMPARE(CountryExt::wireValue(Country::JAPAN), QStringLiteral("japan"));
        QCOMPARE(CountryExt::fromWireValue(QStringLiteral("japan")), std::optional(Country::JAPAN));
        QVERIFY(!CountryExt::fromWireValue(QStringLiteral("Japan")));

        const QStringList names = {QStringLiteral("CHILD_DEVELOPMENT_SUPPORT_PROGRAM"),
                                   QStringLiteral("AFTER_SCHOOL_DAY_SERVICE"),
                                   QStringLiteral("SUPPORT_FOR_NURSERY_VISITS"),
                                   QStringLiteral("DAYTIME_SUPPORT_SERVICE"),
                                   QStringLiteral("HOME_CARE"),
                                   QStringLiteral("SHORT_TERM_STAY"),
                                   QStringLiteral("FACILITY_ADMISSION"),
                                   QStringLiteral("HOME_REHABILITATION"),
                                   QStringLiteral("OTHER")};
        // values() must list the service formats in wire order: position i has wire value i + 1.
        // So 1 to 9 read back and 0 and 10 are refused.
        const QList<ServiceFormat> formats = ServiceFormatExt::values();
        QCOMPARE(formats.size(), names.size());
        for (qsizetype i = 0; i < formats.size(); ++i) {
            QCOMPARE(ServiceFormatExt::toString(formats.at(i)),
                     QString(u"ServiceFormat." + names.at(i)));
            QCOMPARE(ServiceFormatExt::wireValue(formats.at(i)), qint64(i + 1));
            QCOMPARE(ServiceFormatExt::fromWireValue(i + 1), std::optional(formats.at(i)));
        }
        QVERIFY(!ServiceFormatExt::fromWireValue(0));
        QVERIFY(!ServiceFormatExt::fromWireValue(10));

        // The status enums are only checked for their text form.
        QCOMPARE(GameDownloadStatusExt::toString(GameDownloadStatus::NEEDED_TO_UPDATE),
                 QStringLiteral("GameDownloadStatus.NEEDED_TO_UPDATE"));
        QCOMPARE(GameDownloadStatusExt::toString(GameDownloadStatus::NOT_YET),
                 QStringLiteral("GameDownloadStatus.NOT_YET"));
        QCOMPARE(GameDownloadStatusExt::toString(GameDownloadStatus::LATEST),
                 QStringLiteral("GameDownloadStatus.LATEST"));
        QCOMPARE(PlatformInfoUpdateStatusExt::toString(PlatformInfoUpdateStatus::READY),
                 QStringLiteral("PlatformInfoUpdateStatus.READY"));
        QCOMPARE(PlatformInfoUpdateStatusExt::toString(PlatformInfoUpdateStatus::DOWNLOADING),
                 QStringLiteral("PlatformInfoUpdateStatus.DOWNLOADING"));
        QCOMPARE(PlatformInfoUpdateStatusExt::toString(PlatformInfoUpdateStatus::DOWNLOADED),
                 QStringLiteral("PlatformInfoUpdateStatus.DOWNLOADED"));
    }
};

// Creates a QCoreApplication and runs the private slots in declaration order, so initTestCase
// fixes the zone before anything reads a birthday.
QTEST_GUILESS_MAIN(DomainRecordsTest)
#include "domain_records_test.moc"
