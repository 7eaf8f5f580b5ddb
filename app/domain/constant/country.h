#pragma once

#include <QString>

#include <optional>

enum class Country { JAPAN };

namespace CountryExt {
// "JAPAN"
QString name(Country country);
// "Country.JAPAN"
QString toString(Country country);
// "japan": the form in a user's "country" and in the profile body.
QString wireValue(Country country);
// The value whose wire form equals `text` exactly; none for any other text.
std::optional<Country> fromWireValue(const QString& text);
} // namespace CountryExt
