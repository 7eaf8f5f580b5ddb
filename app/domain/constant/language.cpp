/*
 * Converts the two interface languages to their stored names, locale codes and qualified text, and
 * parses stored names back.
 */
#include "domain/constant/language.h"

QString LanguageExt::name(Language language) {
    // Any value other than JAPANESE reads as ENGLISH, so this never returns an empty string.
    return language == Language::JAPANESE ? QStringLiteral("JAPANESE") : QStringLiteral("ENGLISH");
}

std::optional<Language> LanguageExt::fromName(const QString& text) {
    if (text == QLatin1String("JAPANESE"))
        return Language::JAPANESE;
    if (text == QLatin1String("ENGLISH"))
        return Language::ENGLISH;
    return std::nullopt;
}

QString LanguageExt::localeCode(Language language) {
    return language == Language::JAPANESE ? QStringLiteral("ja") : QStringLiteral("en");
}

QString LanguageExt::toString(Language language) {
    return u"Language." + name(language);
}
