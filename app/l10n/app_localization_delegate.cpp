/*
 * Reports English and Japanese as supported, matching on language alone, and leaves loading to
 * S::load, which makes the locale current for all texts.
 */
#include "l10n/app_localization_delegate.h"

#include "l10n/s.h"

QList<QLocale> AppLocalizationDelegate::supportedLocales() const {
    return {QLocale(QLocale::English), QLocale(QLocale::Japanese)};
}

bool AppLocalizationDelegate::isSupported(const QLocale& locale) const {
    return locale.language() == QLocale::English || locale.language() == QLocale::Japanese;
}

S& AppLocalizationDelegate::load(const QLocale& locale) const {
    return S::load(locale);
}
