/*
 * Checks the localised message set S and its locale delegate against the JSON catalogues shipped
 * in the build assets. Helpers read a catalogue file in key order and look up fixed messages
 * through member pointers listed by messages.def. Parameterised messages are named in a separate
 * key list and called one by one. S keeps process-wide state (current locale, loaded catalogues,
 * installed Qt translation), so init and cleanup reset it and restore the assets folder around
 * every test. The tests cover catalogue consistency, locale fallback and naming, parameter
 * substitution, broken catalogues, catalogue caching and the Qt translation that follows the
 * chosen language.
 */
#include "l10n/app_localization_delegate.h"
#include "l10n/s.h"
#include "support/app_paths.h"
#include "support/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace {

using Accessor = QString (S::*)() const;

// Built by expanding messages.def with TOVALIN_MESSAGE defined to emit one pair per fixed message:
// the key spelled as text and the S member that returns it, in the .def file's order. The
// englishText argument is dropped here.
const QList<std::pair<QString, Accessor>>& fixedAccessors() {
    static const QList<std::pair<QString, Accessor>> accessors = {
#define TOVALIN_MESSAGE(key, englishText) {QStringLiteral(#key), &S::key},
#include "l10n/messages.def"
#undef TOVALIN_MESSAGE
    };
    return accessors;
}

// Keys of messages whose S members take arguments and so cannot be called through the no-argument
// Accessor type. The tests skip these keys when comparing fixed texts, and
// catalogueFilesHoldTheSameKeys uses the 13 entries to split the catalogue.
const QStringList& parameterisedKeys() {
    static const QStringList keys = {
        QStringLiteral("error__game_install_failed"),
        QStringLiteral("error__insufficient_space"),
        QStringLiteral("error__process_finished_with_error"),
        QStringLiteral("error__proxy_credentials_refused"),
        QStringLiteral("error__proxy_failed"),
        QStringLiteral("text__hours_left"),
        QStringLiteral("text__minutes_left"),
        QStringLiteral("text__proxy_server"),
        QStringLiteral("text__running_game"),
        QStringLiteral("text__seconds_left"),
        QStringLiteral("text__there_are_games_needed_to_update"),
        QStringLiteral("validation__is_needed_to_number"),
        QStringLiteral("validation__required"),
    };
    return keys;
}

// Runs a linear search over the accessors and calls the match on S::current(), so the result
// follows the locale loaded last. An unknown key ends the run through qFatal rather than returning
// a wrong text.
QString fixedMessage(const QString& key) {
    for (const auto& [name, accessor] : fixedAccessors()) {
        if (name == key)
            return (S::current().*accessor)();
    }
    qFatal("no accessor for %s", qPrintable(key));
}

// The catalogue as written, in file order.
std::vector<std::pair<QString, QString>> readCatalogueFile(const QString& name) {
    // A missing or unopenable file gives an empty list. ordered_json keeps the file's key order.
    // Parsing with exceptions turned off yields a discarded value on malformed input, which fails
    // is_object and also gives an empty list. Non-string values become empty strings, which the
    // non-empty checks then catch.
    QFile file(AppPaths::asset(QStringLiteral("l10n/intl_") + name + u".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    std::vector<std::pair<QString, QString>> entries;
    if (!json.is_object())
        return entries;
    for (const auto& [key, value] : json.items()) {
        entries.emplace_back(QString::fromStdString(key),
                             value.is_string() ? QString::fromStdString(value.get<std::string>())
                                               : QString());
    }
    return entries;
}

// Rereads the file on every call. A missing key returns an empty string.
QString catalogueText(const QString& name, const QString& key) {
    for (const auto& [entryKey, text] : readCatalogueFile(name)) {
        if (entryKey == key)
            return text;
    }
    return {};
}

// Asks Qt's own translation context, so the result changes only when S installs or removes Qt's
// translator for the chosen language.
QString qtCancelText() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

class MessageCatalogueTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void catalogueFilesHoldTheSameKeys();
    void englishLocalesGiveTheEnglishCatalogue_data();
    void englishLocalesGiveTheEnglishCatalogue();
    void japaneseLocalesGiveTheJapaneseCatalogue_data();
    void japaneseLocalesGiveTheJapaneseCatalogue();
    void quotedTexts_data();
    void quotedTexts();
    void parameterisedMessages_data();
    void parameterisedMessages();
    void lookupsFollowTheLocaleLoadedLast();
    void localeNames_data();
    void localeNames();
    void delegateSupport_data();
    void delegateSupport();
    void delegateListsAndLoads();
    void missingOrBrokenCatalogues_data();
    void missingOrBrokenCatalogues();
    void catalogueFileIsReadOnce();
    void qtTranslationFollowsTheLanguage();

private:
    // Holds the build assets folder found once in initTestCase. init and cleanup restore it
    // because some tests point AppPaths at temporary folders.
    QString assets_;
};

void MessageCatalogueTest::initTestCase() {
    // The folder is printed on failure, so a wrong assets location is visible when the English
    // catalogue is missing.
    assets_ = TestSupport::useBuildAssets();
    QVERIFY2(QFile::exists(assets_ + u"/l10n/intl_en.json"), qPrintable(assets_));
}

// The reset runs on both sides of each test, so a test that fails midway with a different locale
// or assets folder cannot leak that state into the next.
void MessageCatalogueTest::init() {
    S::resetForTesting();
    AppPaths::setAssetsDir(assets_);
}

void MessageCatalogueTest::cleanup() {
    S::resetForTesting();
    AppPaths::setAssetsDir(assets_);
}

void MessageCatalogueTest::catalogueFilesHoldTheSameKeys() {
    const auto english = readCatalogueFile(QStringLiteral("en"));
    const auto japanese = readCatalogueFile(QStringLiteral("ja"));
    // Of these 154 entries, 13 are parameterised, so messages.def must list 141 fixed accessors
    // for the final comparison to hold.
    QCOMPARE(english.size(), size_t(154));
    QCOMPARE(japanese.size(), english.size());

    // A key is either a known prefix, two underscores and lowercase words, or one of the two
    // standalone keys.
    const QRegularExpression keyForm(QStringLiteral(
        "^((button|error|label|menu_bar|menu_bar_sub|platform_menu_bar|text|validation)__[a-z_]+"
        "|error_failed_to_launch_app|title)$"));
    QStringList catalogueKeys;
    for (size_t i = 0; i < english.size(); ++i) {
        const QString& key = english[i].first;
        QCOMPARE(japanese[i].first, key); // same keys in the same order
        QVERIFY2(keyForm.match(key).hasMatch(), qPrintable(key));
        QVERIFY2(!english[i].second.isEmpty(), qPrintable(u"en " + key));
        QVERIFY2(!japanese[i].second.isEmpty(), qPrintable(u"ja " + key));
        catalogueKeys << key;
    }
    // Equal sizes for the set and the list mean that no key appears twice.
    QCOMPARE(QSet<QString>(catalogueKeys.begin(), catalogueKeys.end()).size(),
             catalogueKeys.size());

    // The accessors cover exactly the catalogue, and the fixed ones follow its order.
    QStringList fixedKeys;
    for (const auto& accessor : fixedAccessors())
        fixedKeys << accessor.first;
    QStringList catalogueFixedKeys = catalogueKeys;
    catalogueFixedKeys.removeIf(
        [](const QString& key) { return parameterisedKeys().contains(key); });
    // With no duplicates, the sizes add up only if every parameterised key is in the catalogue.
    // The ordered comparison then shows that the accessors match the remaining keys one for one,
    // in file order.
    QCOMPARE(catalogueFixedKeys.size() + parameterisedKeys().size(), catalogueKeys.size());
    QCOMPARE(fixedKeys, catalogueFixedKeys);
}

// English locales without a catalogue of their own, and languages with no catalogue at all, must
// both give the English texts.
void MessageCatalogueTest::englishLocalesGiveTheEnglishCatalogue_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("en_GB falls back to en") << QStringLiteral("en_GB");
    QTest::newRow("fr has no catalogue") << QStringLiteral("fr");
    QTest::newRow("de_AT has no catalogue") << QStringLiteral("de_AT");
}

void MessageCatalogueTest::englishLocalesGiveTheEnglishCatalogue() {
    QFETCH(QString, locale);
    S::load(QLocale(locale));
    // Also proves that the English defaults in the accessors match the English catalogue.
    for (const auto& [key, text] : readCatalogueFile(QStringLiteral("en"))) {
        if (!parameterisedKeys().contains(key))
            QCOMPARE(fixedMessage(key), text);
    }
}

void MessageCatalogueTest::japaneseLocalesGiveTheJapaneseCatalogue_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("ja") << QStringLiteral("ja");
    QTest::newRow("ja_JP") << QStringLiteral("ja_JP");
}

// ja_JP normalises to the language-only name ja before the Japanese texts are checked.
void MessageCatalogueTest::japaneseLocalesGiveTheJapaneseCatalogue() {
    QFETCH(QString, locale);
    S::load(QLocale(locale));
    QCOMPARE(S::currentLocaleName(), QStringLiteral("ja"));
    for (const auto& [key, text] : readCatalogueFile(QStringLiteral("ja"))) {
        if (!parameterisedKeys().contains(key))
            QCOMPARE(fixedMessage(key), text);
    }
}

// Literal texts are checked independently of readCatalogueFile, so an error in that helper cannot
// hide a wrong text. Rows are named by locale and key, such as "ja title".
void MessageCatalogueTest::quotedTexts_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString ja = QStringLiteral("ja");
    const QString en = QStringLiteral("en");
    const auto row = [](const QString& locale, const char* key, const QString& expected) {
        QTest::addRow("%s %s", qPrintable(locale), key)
            << locale << QString::fromLatin1(key) << expected;
    };
    row(ja, "title", u"トヴァリンベース"_qs);
    row(ja, "menu_bar__application", u"トヴァリンベース"_qs);
    row(ja, "label__select_tovalin", u"トヴァリンを選ぼう"_qs);
    row(ja, "text__input_required_info_for_playing_tovalin",
        u"トヴァリンの体験にあたって必要な情報を入力してください"_qs);
    row(ja, "button__login", u"LOGIN"_qs);
    row(en, "button__login", u"Login"_qs);
    row(ja, "label__login", u"Login"_qs);
    row(ja, "button__update", u"Update"_qs);
    row(ja, "button__ok", u"OK"_qs);
    row(ja, "button__go", u"GO"_qs);
    row(ja, "error__unknown", u"エラーが発生しました。しばらく経ってから再度お試しください。"_qs);
    row(en, "error__unknown", u"An error has occurred. Please try again later"_qs);
    row(ja, "validation__login_failed", u"メールアドレスかパスワードに誤りがあります。"_qs);
    row(en, "validation__login_failed", u"Wrong email or password."_qs);
    row(en, "error_failed_to_launch_app", u"Failed to launch app. Please download again.。"_qs);
    row(en, "text__body_parts_on_this_app",
        u"Body parts that can be rehabilitated with this app"_qs);
    row(en, "text__launch_next_app", u"Launching next app..."_qs);
}

void MessageCatalogueTest::quotedTexts() {
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    S::load(QLocale(locale));
    QCOMPARE(fixedMessage(key), expected);
}

// The argument column holds whatever the message takes: a string, an int, a QStringList for two
// strings, or a QVariantList for mixed arguments. fr has no catalogue and gets the English texts.
// Rows marked "with markers" pass arguments containing placeholder-like text such as {label} or
// %1. The expected output keeps that text verbatim, so inserted text is never substituted a second
// time.
void MessageCatalogueTest::parameterisedMessages_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QString>("expected");

    const QString required = QStringLiteral("validation__required");
    const QString number = QStringLiteral("validation__is_needed_to_number");
    const QString update = QStringLiteral("text__there_are_games_needed_to_update");
    const QString exit = QStringLiteral("error__process_finished_with_error");

    QTest::newRow("en required") << u"en"_qs << required << QVariant(u"Email"_qs)
                                 << u"Email is required."_qs;
    QTest::newRow("ja required") << u"ja"_qs << required << QVariant(u"メール"_qs)
                                 << u"メールは必須です。"_qs;
    QTest::newRow("fr required") << u"fr"_qs << required << QVariant(u"Email"_qs)
                                 << u"Email is required."_qs;
    QTest::newRow("ja required, argument with markers")
        << u"ja"_qs << required << QVariant(u"{label}%1"_qs) << u"{label}%1は必須です。"_qs;
    QTest::newRow("en number") << u"en"_qs << number << QVariant(u"User Capacity"_qs)
                               << u"User Capacityは数値である必要がります。"_qs;
    QTest::newRow("ja number") << u"ja"_qs << number << QVariant(u"利用定員"_qs)
                               << u"利用定員は数値である必要がります。"_qs;
    QTest::newRow("fr number") << u"fr"_qs << number << QVariant(u"Capacity"_qs)
                               << u"Capacityは数値である必要がります。"_qs;
    QTest::newRow("en update") << u"en"_qs << update << QVariant(3)
                               << u"There are games that need an update（3）"_qs;
    QTest::newRow("ja update") << u"ja"_qs << update << QVariant(3)
                               << u"アップデートが必要なアプリがあります（3件）"_qs;
    QTest::newRow("ja_JP update") << u"ja_JP"_qs << update << QVariant(12)
                                  << u"アップデートが必要なアプリがあります（12件）"_qs;
    QTest::newRow("en exit code") << u"en"_qs << exit << QVariant(1)
                                  << u"Process terminated with an error. Error code: 1"_qs;
    // Negative exit codes are printed with their sign.
    QTest::newRow("ja negative exit code")
        << u"ja"_qs << exit << QVariant(-1073741819)
        << u"プロセスがエラーで終了しました。エラーコード: -1073741819"_qs;
    QTest::newRow("fr exit code") << u"fr"_qs << exit << QVariant(255)
                                  << u"Process terminated with an error. Error code: 255"_qs;

    const QString install = QStringLiteral("error__game_install_failed");
    const QString space = QStringLiteral("error__insufficient_space");
    QTest::newRow("en install") << u"en"_qs << install << QVariant(u"Balloon Pop"_qs)
                                << u"Could not install \"Balloon Pop\"."_qs;
    QTest::newRow("ja install") << u"ja"_qs << install << QVariant(u"Balloon Pop"_qs)
                                << u"「Balloon Pop」をインストールできませんでした。"_qs;
    QTest::newRow("en space") << u"en"_qs << space
                              << QVariant(QStringList{u"1.24 GB"_qs, u"300 MB"_qs})
                              << u"Not enough free disk space: 1.24 GB needed, 300 MB free."_qs;
    // The first argument fills the needed slot and the second fills the free slot. {free}
    // therefore lands after the needed label, which proves the markers are not re-expanded.
    QTest::newRow("ja space, arguments with markers")
        << u"ja"_qs << space << QVariant(QStringList{u"{free}"_qs, u"{needed}"_qs})
        << u"ディスクの空き容量が不足しています（必要: {free}、空き: {needed}）。"_qs;
    QTest::newRow("en seconds left")
        << u"en"_qs << u"text__seconds_left"_qs << QVariant(42) << u"42 s left"_qs;
    QTest::newRow("ja minutes left")
        << u"ja"_qs << u"text__minutes_left"_qs << QVariant(5) << u"残り5分"_qs;
    // Two numbers give hours and minutes: 2 and 5 produce "2 h 5 min left".
    QTest::newRow("en hours left") << u"en"_qs << u"text__hours_left"_qs
                                   << QVariant(QVariantList{2, 5}) << u"2 h 5 min left"_qs;
    QTest::newRow("ja hours left")
        << u"ja"_qs << u"text__hours_left"_qs << QVariant(QVariantList{2, 5}) << u"残り2時間5分"_qs;
    QTest::newRow("en proxy failed")
        << u"en"_qs << u"error__proxy_failed"_qs << QVariant(u"proxy.example:3128"_qs)
        << u"The proxy server proxy.example:3128 could not be used: it could not be reached or it "
           u"refused the connection. Please ask the person who looks after this network to check "
           u"the proxy settings."_qs;
    QTest::newRow("ja proxy credentials refused")
        << u"ja"_qs << u"error__proxy_credentials_refused"_qs << QVariant(u"proxy.example"_qs)
        << u"プロキシサーバー proxy.example がユーザー名とパスワードを受け付けませんでした。もう一度お試しいただくか、ネットワークの管理者にお問い合わせください。"_qs;
    QTest::newRow("ja proxy server")
        << u"ja"_qs << u"text__proxy_server"_qs << QVariant(u"proxy.example"_qs)
        << u"プロキシサーバー: proxy.example"_qs;
    QTest::newRow("fr space") << u"fr"_qs << space << QVariant(QStringList{u"2 GB"_qs, u"1 GB"_qs})
                              << u"Not enough free disk space: 2 GB needed, 1 GB free."_qs;
    const QString running = QStringLiteral("text__running_game");
    QTest::newRow("en running") << u"en"_qs << running
                                << QVariant(QVariantList{u"River Journey"_qs, 2, 3})
                                << u"Running: River Journey (2 of 3)"_qs;
    QTest::newRow("ja running, name with markers")
        << u"ja"_qs << running << QVariant(QVariantList{u"{count} {position}"_qs, 1, 12})
        << u"実行中: {count} {position}（1/12）"_qs;
}

// Dispatches on the key to call the matching S member, unpacking list arguments by position.
// value(i) returns a default when an index is missing. Any key not listed falls through to
// error__process_finished_with_error, so a new parameterised row needs its own branch.
void MessageCatalogueTest::parameterisedMessages() {
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QVariant, argument);
    QFETCH(QString, expected);
    const S& s = S::load(QLocale(locale));
    QString actual;
    if (key == u"validation__required")
        actual = s.validation__required(argument.toString());
    else if (key == u"validation__is_needed_to_number")
        actual = s.validation__is_needed_to_number(argument.toString());
    else if (key == u"text__there_are_games_needed_to_update")
        actual = s.text__there_are_games_needed_to_update(argument.toInt());
    else if (key == u"text__seconds_left")
        actual = s.text__seconds_left(argument.toInt());
    else if (key == u"text__minutes_left")
        actual = s.text__minutes_left(argument.toInt());
    else if (key == u"text__hours_left")
        actual = s.text__hours_left(argument.toList().value(0).toInt(),
                                    argument.toList().value(1).toInt());
    else if (key == u"text__running_game")
        actual = s.text__running_game(argument.toList().value(0).toString(),
                                      argument.toList().value(1).toInt(),
                                      argument.toList().value(2).toInt());
    else if (key == u"error__game_install_failed")
        actual = s.error__game_install_failed(argument.toString());
    else if (key == u"error__proxy_failed")
        actual = s.error__proxy_failed(argument.toString());
    else if (key == u"error__proxy_credentials_refused")
        actual = s.error__proxy_credentials_refused(argument.toString());
    else if (key == u"text__proxy_server")
        actual = s.text__proxy_server(argument.toString());
    else if (key == u"error__insufficient_space")
        actual = s.error__insufficient_space(argument.toStringList().value(0),
                                             argument.toStringList().value(1));
    else
        actual = s.error__process_finished_with_error(argument.toInt());
    QCOMPARE(actual, expected);
}

// Starts from the reset state, with no locale name yet and English texts. S::load returns the same
// object as S::current(), and a reference kept across loads sees each new language, so callers can
// hold it.
void MessageCatalogueTest::lookupsFollowTheLocaleLoadedLast() {
    const QString englishUnknown = u"An error has occurred. Please try again later"_qs;
    QCOMPARE(S::currentLocaleName(), QString());
    QCOMPARE(S::current().error__unknown(), englishUnknown);

    const S& held = S::load(QLocale(QStringLiteral("ja")));
    QCOMPARE(&held, &S::current());
    QCOMPARE(S::currentLocaleName(), u"ja"_qs);
    QCOMPARE(held.error__unknown(), catalogueText(u"ja"_qs, u"error__unknown"_qs));
    QCOMPARE(held.validation__required(u"ID"_qs), u"IDは必須です。"_qs);

    S::load(QLocale(QStringLiteral("en")));
    QCOMPARE(S::currentLocaleName(), u"en"_qs);
    // held was taken while Japanese was loaded, but it now gives the English text.
    QCOMPARE(held.error__unknown(), englishUnknown);
    QCOMPARE(held.validation__required(u"ID"_qs), u"ID is required."_qs);

    // fr keeps its own name even though its texts fall back to English.
    S::load(QLocale(QStringLiteral("fr")));
    QCOMPARE(S::currentLocaleName(), u"fr"_qs);
    QCOMPARE(S::current().error__unknown(), englishUnknown);
}

// currentLocaleName is normalised through QLocale. ja_JP and en_US drop their territory, while
// en_GB and de_AT keep it. "en-gb" reads like en_GB, and obsolete codes map to current ones. The
// name does not depend on a catalogue existing, as de_AT shows.
void MessageCatalogueTest::localeNames_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ja") << u"ja"_qs << u"ja"_qs;
    QTest::newRow("ja_JP") << u"ja_JP"_qs << u"ja"_qs;
    QTest::newRow("en") << u"en"_qs << u"en"_qs;
    QTest::newRow("en_US") << u"en_US"_qs << u"en"_qs;
    QTest::newRow("en_GB") << u"en_GB"_qs << u"en_GB"_qs;
    QTest::newRow("en-gb") << u"en-gb"_qs << u"en_GB"_qs;
    QTest::newRow("obsolete iw") << u"iw"_qs << u"he"_qs;
    QTest::newRow("obsolete in_ID") << u"in_ID"_qs << u"id"_qs;
    QTest::newRow("de_AT") << u"de_AT"_qs << u"de_AT"_qs;
}

void MessageCatalogueTest::localeNames() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    S::load(QLocale(locale));
    QCOMPARE(S::currentLocaleName(), expected);
}

// Only the English and Japanese families are supported, with any territory. Other languages and
// the C locale are not.
void MessageCatalogueTest::delegateSupport_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("supported");
    QTest::newRow("en") << u"en"_qs << true;
    QTest::newRow("en_GB") << u"en_GB"_qs << true;
    QTest::newRow("ja") << u"ja"_qs << true;
    QTest::newRow("ja_JP") << u"ja_JP"_qs << true;
    QTest::newRow("fr") << u"fr"_qs << false;
    QTest::newRow("zh_TW") << u"zh_TW"_qs << false;
    QTest::newRow("C") << u"C"_qs << false;
}

void MessageCatalogueTest::delegateSupport() {
    QFETCH(QString, locale);
    QFETCH(bool, supported);
    QCOMPARE(AppLocalizationDelegate().isSupported(QLocale(locale)), supported);
}

// The delegate lists exactly English, then Japanese. Its load switches S's current locale just as
// S::load does.
void MessageCatalogueTest::delegateListsAndLoads() {
    const AppLocalizationDelegate delegate;
    const QList<QLocale> locales = delegate.supportedLocales();
    QCOMPARE(locales.size(), 2);
    QCOMPARE(S::localeName(locales[0]), u"en"_qs);
    QCOMPARE(S::localeName(locales[1]), u"ja"_qs);

    const S& loaded = delegate.load(QLocale(QStringLiteral("ja")));
    QCOMPARE(&loaded, &S::current());
    QCOMPARE(S::currentLocaleName(), u"ja"_qs);
    QCOMPARE(loaded.button__back(), catalogueText(u"ja"_qs, u"button__back"_qs));
}

// Kind "none" leaves the temporary assets folder empty, which counts as an absent catalogue and
// logs no warning. A file that cannot be used as a whole (malformed, empty, not an object, or a
// folder in its place) logs a warning and falls back to English. A usable object is applied key by
// key: present string keys replace the English text, while absent keys and non-string values keep
// it.
void MessageCatalogueTest::missingOrBrokenCatalogues_data() {
    QTest::addColumn<QString>("kind"); // "none", "file" or "folder" at intl_ja.json
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("warns");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QString>("back");

    const QString englishUnknown = u"An error has occurred. Please try again later"_qs;
    QTest::newRow("no catalogue folder")
        << u"none"_qs << QByteArray() << false << englishUnknown << u"Back"_qs;
    QTest::newRow("malformed") << u"file"_qs << QByteArray(R"({"error__unknown": )") << true
                               << englishUnknown << u"Back"_qs;
    QTest::newRow("empty file") << u"file"_qs << QByteArray() << true << englishUnknown
                                << u"Back"_qs;
    QTest::newRow("not an object") << u"file"_qs << QByteArray(R"(["error__unknown"])") << true
                                   << englishUnknown << u"Back"_qs;
    QTest::newRow("unreadable") << u"folder"_qs << QByteArray() << true << englishUnknown
                                << u"Back"_qs;
    QTest::newRow("partial") << u"file"_qs << QByteArray(R"({"error__unknown": "\u90e8\u5206"})")
                             << false << u"部分"_qs << u"Back"_qs;
    QTest::newRow("non-text value")
        << u"file"_qs << QByteArray(R"({"error__unknown": 5, "button__back": "\u623b\u308b"})")
        << false << englishUnknown << u"戻る"_qs;
}

void MessageCatalogueTest::missingOrBrokenCatalogues() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, warns);
    QFETCH(QString, unknown);
    QFETCH(QString, back);

    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    const QString catalogue = assets.filePath(QStringLiteral("l10n/intl_ja.json"));
    if (kind == u"file") {
        QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("l10n")));
        // The QFile closes when the block ends, so the content is on disk before S::load reads it.
        QFile file(catalogue);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (kind == u"folder") {
        QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("l10n/intl_ja.json")));
    }
    AppPaths::setAssetsDir(assets.path());
    // ignoreMessage also makes the test fail if the expected warning is never logged.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"message catalogue"_qs));

    const S& s = S::load(QLocale(QStringLiteral("ja")));
    // The locale name stays ja even when its catalogue is missing or broken. The parameterised
    // messages, absent from every test catalogue, stay English.
    QCOMPARE(S::currentLocaleName(), u"ja"_qs);
    QCOMPARE(s.error__unknown(), unknown);
    QCOMPARE(s.button__back(), back);
    QCOMPARE(s.text__there_are_games_needed_to_update(2),
             u"There are games that need an update（2）"_qs);
    QCOMPARE(s.validation__required(u"ID"_qs), u"ID is required."_qs);
}

// Rewriting the file after the first Japanese load, then switching to English and back, still
// gives the first text. S therefore reads each catalogue once and keeps it, and only
// resetForTesting drops the cached copy.
void MessageCatalogueTest::catalogueFileIsReadOnce() {
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("l10n")));
    // Truncate drops the previous content before writing. The lambda fails if the file cannot be
    // opened or nothing is written.
    const auto writeCatalogue = [&](const QByteArray& json) {
        QFile file(assets.filePath(QStringLiteral("l10n/intl_ja.json")));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) > 0;
    };
    AppPaths::setAssetsDir(assets.path());

    QVERIFY(writeCatalogue(R"({"button__back": "first"})"));
    QCOMPARE(S::load(QLocale(QStringLiteral("ja"))).button__back(), u"first"_qs);
    QVERIFY(writeCatalogue(R"({"button__back": "second"})"));
    S::load(QLocale(QStringLiteral("en")));
    QCOMPARE(S::load(QLocale(QStringLiteral("ja"))).button__back(), u"first"_qs);

    S::resetForTesting();
    QCOMPARE(S::load(QLocale(QStringLiteral("ja"))).button__back(), u"second"_qs);
}

// The test is skipped when Qt's own Japanese translation file is absent, since Qt's texts could
// not change then.
void MessageCatalogueTest::qtTranslationFollowsTheLanguage() {
    const QString qtFile = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_ja.qm";
    if (!QFile::exists(qtFile))
        QSKIP("Qt's Japanese translation is not installed");
    const QString english = u"Cancel"_qs;
    QCOMPARE(qtCancelText(), english);

    S::load(QLocale(QStringLiteral("ja")));
    const QString japanese = qtCancelText();
    QVERIFY2(japanese != english, qPrintable(japanese));

    S::load(QLocale(QStringLiteral("en")));
    QCOMPARE(qtCancelText(), english);

    S::load(QLocale(QStringLiteral("ja_JP")));
    QCOMPARE(qtCancelText(), japanese);

    // Our own texts fall back to English for French; Qt's must not stay Japanese.
    S::load(QLocale(QStringLiteral("fr")));
    QCOMPARE(qtCancelText(), english);

    // Without our Japanese catalogue the whole interface stays English.
    QTemporaryDir empty;
    // The empty temporary folder has no Japanese catalogue, so loading ja must leave Qt's texts in
    // English too. The assets folder is then restored for the remaining steps.
    AppPaths::setAssetsDir(empty.path());
    S::load(QLocale(QStringLiteral("ja")));
    QCOMPARE(qtCancelText(), english);

    AppPaths::setAssetsDir(assets_);
    S::load(QLocale(QStringLiteral("ja")));
    QCOMPARE(qtCancelText(), japanese);
    // resetForTesting also removes Qt's translator.
    S::resetForTesting();
    QCOMPARE(qtCancelText(), english);
}

QTEST_GUILESS_MAIN(MessageCatalogueTest)
#include "message_catalogue_test.moc"
