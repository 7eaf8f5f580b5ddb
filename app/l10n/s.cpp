/*
 * Serves the user-visible texts from per-locale JSON catalogues in the asset folder, falling back
 * to English defaults written into each accessor. S::load stores the locale name in a shared
 * registry and brings Qt's own translator into line with it. Each accessor then resolves its key
 * through currentCatalogue, which reads each catalogue file once per path and caches the result, a
 * missing file included. The registry's mutex guards the locale name and the file cache so that
 * lookups can come from any thread, while the translator is changed outside the lock. Accessors
 * with arguments replace placeholders such as {label} in the text they find.
 */
#include "l10n/s.h"

#include "support/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcL10n, "tovalin.l10n")

using Catalogue = QHash<QString, QString>;
using CataloguePtr = std::shared_ptr<const Catalogue>;

// Lookups may come from worker threads (exceptions built there); loads come from the UI thread,
// which alone touches the translator.
struct Registry {
    // Guards localeName and files only; the translator fields below are changed without it, on the
    // UI thread.
    QMutex mutex;
    QString localeName;
    // By file path; a null entry remembers a missing or unreadable file.
    QHash<QString, CataloguePtr> files;

    // Created with the application object as parent; QPointer turns null when that object deletes
    // it, and applyQtTranslation checks for this.
    QPointer<QTranslator> qtTranslator;
    // The language of the installed translator, empty while none is installed.
    QString qtTranslatorLanguage;
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Gives null quietly for a missing file, and null with a warning for an unreadable or malformed
// one. The caller caches that null, so the file is not tried again until resetForTesting.
CataloguePtr readCatalogue(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcL10n) << "Cannot read message catalogue" << path << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcL10n) << "Ignoring malformed message catalogue" << path << error.errorString();
        return {};
    }
    auto catalogue = std::make_shared<Catalogue>();
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A key with a non-text value falls back to its English default like a missing key.
        if (it.value().isString())
            catalogue->insert(it.key(), it.value().toString());
    }
    return catalogue;
}

// Caller holds the registry's mutex.
CataloguePtr cachedCatalogue(Registry& r, const QString& name) {
    // Without an asset folder no path can be formed. Nothing is cached here, so the file is still
    // read once assetsDir() is non-empty.
    if (AppPaths::assetsDir().isEmpty())
        return {};
    const QString path = AppPaths::asset(QStringLiteral("l10n/intl_") + name + u".json");
    auto it = r.files.constFind(path);
    // A path is read only on its first request; the result, null or not, is kept under that path.
    if (it == r.files.constEnd())
        it = r.files.insert(path, readCatalogue(path));
    return it.value();
}

// Caller holds the registry's mutex.
CataloguePtr catalogueFor(Registry& r, const QString& name) {
    // An empty name, as before the first load, means English defaults.
    if (name.isEmpty())
        return {};
    if (CataloguePtr exact = cachedCatalogue(r, name))
        return exact;
    // For "en_GB", when intl_en_GB.json gives nothing, intl_en.json is tried. A name such as "ja"
    // has no separator, so only its exact file counts. Requiring separator > 0 keeps a leading
    // underscore from producing an empty language.
    const qsizetype separator = name.indexOf(u'_');
    if (separator > 0)
        return cachedCatalogue(r, name.left(separator));
    return {};
}

// Only the shared pointer is taken under the lock. The catalogue is const and kept alive by that
// pointer, so reading it after unlocking holds even if resetForTesting clears the cache meanwhile.
CataloguePtr currentCatalogue() {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return catalogueFor(r, r.localeName);
}

// Tries Qt's installed translations, then a translations folder beside the executable. The first
// folder holding the exact qtbase_<language>.qm is loaded and installed.
bool installQtTranslation(QTranslator& translator, const QString& language) {
    const QString baseName = QStringLiteral("qtbase_") + language;
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + u"/translations",
    };
    for (const QString& folder : folders) {
        // QTranslator::load would fall back to a bare "qtbase.qm"; only the exact file will do.
        if (QFileInfo::exists(QDir(folder).filePath(baseName + u".qm")) &&
            translator.load(baseName, folder))
            return QCoreApplication::installTranslator(&translator);
    }
    return false;
}

// Qt's built-in texts (standard buttons, context menus) follow the language of our own texts:
// English, unless a non-English catalogue serves the lookups. Not under the mutex: installing a
// translator sends LanguageChange, whose handlers look texts up again. True when a translator
// was removed or installed, which is when Qt sends LanguageChange.
bool applyQtTranslation(Registry& r, const QString& language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (!r.qtTranslator) // never made, or gone with an earlier application object
        r.qtTranslatorLanguage.clear();
    // Asking for the language already installed changes nothing, so no LanguageChange is sent.
    if (language == r.qtTranslatorLanguage)
        return false;
    bool changed = false;
    // The old translator is removed before the new install, so a failed install leaves none
    // installed and Qt's texts in English.
    if (r.qtTranslator)
        changed = QCoreApplication::removeTranslator(r.qtTranslator);
    r.qtTranslatorLanguage.clear();
    // An empty language means English: removal only, and true only if a translator was actually
    // removed.
    if (language.isEmpty())
        return changed;
    if (!r.qtTranslator)
        r.qtTranslator = new QTranslator(app);
    if (installQtTranslation(*r.qtTranslator, language)) {
        r.qtTranslatorLanguage = language;
        changed = true;
    }
    return changed;
}

} // namespace

// All state lives in the registry, so this one stateless instance reads whatever locale was loaded
// last.
S& S::current() {
    static S instance;
    return instance;
}

S& S::load(const QLocale& locale) {
    const QString name = localeName(locale);
    const QString language = QLocale::languageToCode(locale.language());
    Registry& r = registry();
    bool translated = false;
    bool switched = false;
    {
        QMutexLocker lock(&r.mutex);
        // Compared with the previous name, so loading the same locale again neither sends nor
        // triggers a LanguageChange.
        switched = r.localeName != name;
        r.localeName = name;
        // An English catalogue, such as one for "en_GB", never installs a Qt translator.
        translated = catalogueFor(r, name) && language != QLatin1String("en");
    }
    // Widgets look their texts (accessible names among them) up again on LanguageChange. Qt sends
    // it when its own translation changes; without one for the language (none installed) it is
    // sent here, so a language change always reaches them.
    if (!applyQtTranslation(r, translated ? language : QString()) && switched) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(app, &change);
        }
    }
    return current();
}

QString S::currentLocaleName() {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.localeName;
}

// QLocale(Japanese, Japan) gives "ja", since Japan is the usual territory of QLocale(Japanese).
// QLocale(English, UnitedKingdom) gives "en_GB", because English's usual territory is the United
// States.
QString S::localeName(const QLocale& locale) {
    const QString language = QLocale::languageToCode(locale.language());
    const QLocale::Territory usual = QLocale(locale.language()).territory();
    if (locale.territory() == usual || locale.territory() == QLocale::AnyTerritory)
        return language;
    return language + u'_' + QLocale::territoryToCode(locale.territory());
}

// The cache is cleared so the files are read again; the translator is removed after the lock is
// released, for the reason given at applyQtTranslation.
void S::resetForTesting() {
    Registry& r = registry();
    {
        QMutexLocker lock(&r.mutex);
        r.localeName.clear();
        r.files.clear();
    }
    applyQtTranslation(r, QString());
}

// A missing catalogue or a missing key both give the English default.
QString S::lookup(const QString& key, const QString& englishDefault) {
    const CataloguePtr catalogue = currentCatalogue();
    if (!catalogue)
        return englishDefault;
    return catalogue->value(key, englishDefault);
}

// The English default is returned untouched, so callers build it with the argument already in
// place. QString::replace replaces every occurrence: "{label} missing" with "Email" gives "Email
// missing".
QString S::lookupWith(const QString& key, const QString& englishDefault, const QString& placeholder,
                      const QString& argument) {
    const CataloguePtr catalogue = currentCatalogue();
    if (!catalogue)
        return englishDefault;
    const auto it = catalogue->constFind(key);
    if (it == catalogue->constEnd())
        return englishDefault;
    // One pass: an argument that itself contains the placeholder stays as it is.
    QString message = it.value();
    return message.replace(placeholder, argument);
}

QString S::lookupWithAll(const QString& key, const QString& englishDefault,
                         const QList<std::pair<QString, QString>>& arguments) {
    const CataloguePtr catalogue = currentCatalogue();
    // A default-constructed iterator stands in when there is no catalogue. The next line tests
    // catalogue first, so that iterator is never compared.
    const auto it = catalogue ? catalogue->constFind(key) : decltype(catalogue->constFind(key))();
    const QString message = catalogue && it != catalogue->constEnd() ? it.value() : englishDefault;
    // One pass, left to right: an argument that itself holds a placeholder stays as it is.
    QString result;
    qsizetype from = 0;
    // "{hours} h {minutes} min left" with 2 and 5: {hours} at 0 adds "2" and moves to 7. {minutes}
    // at 10 adds " h " and "5" and moves to 19. With no match left, " min left" is appended.
    for (;;) {
        qsizetype nearest = -1;
        const std::pair<QString, QString>* chosen = nullptr;
        for (const auto& argument : arguments) {
            const qsizetype at = message.indexOf(argument.first, from);
            // Strict < means that when two placeholders start at the same index, the one listed
            // first wins.
            if (at >= 0 && (nearest < 0 || at < nearest)) {
                nearest = at;
                chosen = &argument;
            }
        }
        if (!chosen)
            break;
        result += QStringView(message).mid(from, nearest - from);
        result += chosen->second;
        from = nearest + chosen->first.size();
    }
    result += QStringView(message).mid(from);
    return result;
}

// Each TOVALIN_MESSAGE entry in messages.def becomes a const accessor whose lookup key is the
// entry's own name, spelled by #key.
#define TOVALIN_MESSAGE(key, englishText)                                                          \
    QString S::key() const {                                                                       \
        return lookup(QStringLiteral(#key), QStringLiteral(englishText));                          \
    }
#include "l10n/messages.def"
#undef TOVALIN_MESSAGE

QString S::validation__required(const QString& label) const {
    return lookupWith(QStringLiteral("validation__required"), label + u" is required.",
                      QStringLiteral("{label}"), label);
}

QString S::validation__is_needed_to_number(const QString& label) const {
    return lookupWith(QStringLiteral("validation__is_needed_to_number"),
                      label + u"は数値である必要がります。", QStringLiteral("{label}"), label);
}

// With count 3, the default reads "There are games that need an update（3）", and "{count}" in a
// catalogue text becomes "3".
QString S::text__there_are_games_needed_to_update(int count) const {
    const QString number = QString::number(count);
    return lookupWith(QStringLiteral("text__there_are_games_needed_to_update"),
                      u"There are games that need an update（" + number + u"）",
                      QStringLiteral("{count}"), number);
}

// The caller chooses among the seconds, minutes and hours forms; each form only formats the
// numbers it is given.
QString S::text__seconds_left(qint64 seconds) const {
    const QString number = QString::number(seconds);
    return lookupWith(QStringLiteral("text__seconds_left"), number + u" s left",
                      QStringLiteral("{count}"), number);
}

QString S::text__minutes_left(qint64 minutes) const {
    const QString number = QString::number(minutes);
    return lookupWith(QStringLiteral("text__minutes_left"), number + u" min left",
                      QStringLiteral("{count}"), number);
}

QString S::text__hours_left(qint64 hours, qint64 minutes) const {
    return lookupWithAll(QStringLiteral("text__hours_left"),
                         QStringLiteral("{hours} h {minutes} min left"),
                         {{QStringLiteral("{hours}"), QString::number(hours)},
                          {QStringLiteral("{minutes}"), QString::number(minutes)}});
}

QString S::error__process_finished_with_error(int code) const {
    const QString number = QString::number(code);
    return lookupWith(QStringLiteral("error__process_finished_with_error"),
                      u"Process terminated with an error. Error code: " + number,
                      QStringLiteral("{code}"), number);
}

QString S::text__running_game(const QString& name, int position, int count) const {
    return lookupWithAll(QStringLiteral("text__running_game"),
                         QStringLiteral("Running: {name} ({position} of {count})"),
                         {{QStringLiteral("{name}"), name},
                          {QStringLiteral("{position}"), QString::number(position)},
                          {QStringLiteral("{count}"), QString::number(count)}});
}

QString S::error__game_install_failed(const QString& name) const {
    return lookupWith(QStringLiteral("error__game_install_failed"),
                      u"Could not install \"" + name + u"\".", QStringLiteral("{name}"), name);
}

QString S::error__proxy_failed(const QString& proxy) const {
    return lookupWith(QStringLiteral("error__proxy_failed"),
                      u"The proxy server " + proxy +
                          u" could not be used: it could not be reached or it refused the "
                          u"connection. Please ask the person who looks after this network to "
                          u"check the proxy settings.",
                      QStringLiteral("{proxy}"), proxy);
}

QString S::error__proxy_credentials_refused(const QString& proxy) const {
    return lookupWith(QStringLiteral("error__proxy_credentials_refused"),
                      u"The proxy server " + proxy +
                          u" did not accept the user name and password. Please try again, or ask "
                          u"the person who looks after this network.",
                      QStringLiteral("{proxy}"), proxy);
}

QString S::text__proxy_server(const QString& proxy) const {
    return lookupWith(QStringLiteral("text__proxy_server"), u"Proxy server: " + proxy,
                      QStringLiteral("{proxy}"), proxy);
}

// Both sizes arrive already formatted, e.g. from sizeText, so they are inserted as they are.
QString S::error__insufficient_space(const QString& needed, const QString& free) const {
    return lookupWithAll(
        QStringLiteral("error__insufficient_space"),
        QStringLiteral("Not enough free disk space: {needed} needed, {free} free."),
        {{QStringLiteral("{needed}"), needed}, {QStringLiteral("{free}"), free}});
}
