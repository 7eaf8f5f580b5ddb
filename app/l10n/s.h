#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <utility>

// The user-visible texts, one accessor per message key. Every lookup reads the locale loaded last,
// so a reference obtained before a language change gives the new language afterwards. Until the
// first load, and for a locale without a catalogue, the accessors give their English defaults.
class S {
public:
    // The accessor object; there is one per process, so references to it never dangle.
    static S& current();

    // Makes `locale` current: its catalogue (exact name, then the language alone) serves all
    // later lookups, and Qt's own texts follow when the catalogue is not the English one.
    // Completes synchronously and never fails; a missing or unreadable catalogue means English.
    static S& load(const QLocale& locale);

    // "ja", "en", "en_GB": the name of the locale loaded last; empty before the first load.
    static QString currentLocaleName();

    // The catalogue name of a locale: the language code alone when the country is the language's
    // usual one (QLocale cannot tell "ja" from "ja_JP"), otherwise language "_" country. QLocale
    // already maps obsolete codes ("iw" to "he").
    static QString localeName(const QLocale& locale);

    // Tests: back to the state at process start (nothing loaded, catalogue files re-read, Qt's
    // translation removed).
    static void resetForTesting();

#define TOVALIN_MESSAGE(key, englishText) QString key() const;
#include "l10n/messages.def"
#undef TOVALIN_MESSAGE

    QString validation__required(const QString& label) const;
    QString validation__is_needed_to_number(const QString& label) const;
    QString text__there_are_games_needed_to_update(int count) const;
    // A download's time left: under a minute, whole minutes, hours and minutes.
    QString text__seconds_left(qint64 seconds) const;
    QString text__minutes_left(qint64 minutes) const;
    QString text__hours_left(qint64 hours, qint64 minutes) const;
    QString error__process_finished_with_error(int code) const;
    // The overlay while a run of the queue waits for a game: "Running: name (2 of 3)".
    QString text__running_game(const QString& name, int position, int count) const;
    QString error__game_install_failed(const QString& name) const;
    // Sizes as text ("1.24 GB").
    QString error__insufficient_space(const QString& needed, const QString& free) const;
    QString error__proxy_failed(const QString& proxy) const;
    QString error__proxy_credentials_refused(const QString& proxy) const;
    QString text__proxy_server(const QString& proxy) const;

    S(const S&) = delete;
    S& operator=(const S&) = delete;

private:
    S() = default;

    // The current catalogue's message for `key`, or `englishDefault`.
    static QString lookup(const QString& key, const QString& englishDefault);
    // As lookup, with `placeholder` of the message replaced by `argument`.
    static QString lookupWith(const QString& key, const QString& englishDefault,
                              const QString& placeholder, const QString& argument);
    // As lookup, with each placeholder replaced by its argument in one pass.
    static QString lookupWithAll(const QString& key, const QString& englishDefault,
                                 const QList<std::pair<QString, QString>>& arguments);
};
