/*
 * Maps the single Country value to its enum name, its qualified text and its lowercase wire form,
 * and back from the wire form.
 */
#include "domain/constant/country.h"

QString CountryExt::name(Country country) {
    switch (country) {
    case Country::JAPAN:
        return QStringLiteral("JAPAN");
    }
    return {};
}

QString CountryExt::toString(Country country) {
    return u"Country." + name(country);
}

QString CountryExt::wireValue(Country country) {
    switch (country) {
    case Country::JAPAN:
        return QStringLiteral("japan");
    }
    return {};
}

std::optional<Country> CountryExt::fromWireValue(const QString& text) {
    // The comparison is exact, so "Japan" or " japan" give none.
    if (text == QLatin1String("japan"))
        return Country::JAPAN;
    return std::nullopt;
}
