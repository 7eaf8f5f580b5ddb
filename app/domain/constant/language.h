#pragma once

#include <QString>

#include <optional>

// The user-interface languages, in declared order.
enum class Language { JAPANESE, ENGLISH };

namespace LanguageExt {
// "JAPANESE" / "ENGLISH": the stored form.
QString name(Language language);
// The value whose name equals `text` exactly; none for any other text.
std::optional<Language> fromName(const QString& text);
// "ja" / "en".
QString localeCode(Language language);
// "Language.JAPANESE"
QString toString(Language language);
} // namespace LanguageExt
