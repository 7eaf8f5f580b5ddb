#pragma once

#include <QList>
#include <QLocale>

class S;

// Tells the user interface which locales our own texts exist for and loads them.
class AppLocalizationDelegate {
public:
    // English, then Japanese.
    QList<QLocale> supportedLocales() const;
    // English or Japanese, whatever the country.
    bool isSupported(const QLocale& locale) const;
    S& load(const QLocale& locale) const;
    bool shouldReload() const { return false; }
};
