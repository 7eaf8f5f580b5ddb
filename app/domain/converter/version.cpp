/*
 * Parses, prints and orders versions of the form major.minor.patch, with optional pre-release
 * identifiers after - and build text after +. parse checks the overall shape with one pattern and
 * reads the dot-separated numbers, then hands off to the constructor, which validates each part
 * again, so both ways of building a Version share those checks. Ordering compares the three
 * numbers, then whether a pre-release is present, then the identifiers, and ignores build text.
 */
#include "domain/converter/version.h"

#include "domain/converter/version_format_exception.h"

#include <QRegularExpression>

namespace {

QString emptyText() {
    return QStringLiteral("Cannot parse empty string into version");
}
QString badShapeText() {
    return QStringLiteral("Not a properly formatted version string");
}

const QRegularExpression& versionPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9.]+)(?:-([0-9A-Za-z.\\-]+))?(?:\\+([0-9A-Za-z.\\-]+))?$"));
    return pattern;
}

bool isIdentifier(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z\\-]+$"));
    return pattern.match(text).hasMatch();
}

bool isBuildText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z.\\-]*$"));
    return pattern.match(text).hasMatch();
}

bool isNumeric(const QString& identifier) {
    if (identifier.isEmpty())
        return false;
    for (const QChar c : identifier) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Numeric identifiers may be longer than any integer type, so they are compared as digit strings.
std::weak_ordering compareNumeric(const QString& a, const QString& b) {
    auto significant = [](const QString& digits) {
        qsizetype first = 0;
        // Leading zeros are skipped but the last digit is kept, so "000" compares as "0" and "007"
        // as "7".
        while (first < digits.size() - 1 && digits.at(first) == u'0')
            ++first;
        return QStringView(digits).mid(first);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    // A longer significant run is the larger number, so "10" is greater than "9" even though "1"
    // sorts before "9" as text.
    if (x.size() != y.size())
        return x.size() < y.size() ? std::weak_ordering::less : std::weak_ordering::greater;
    return x.compare(y) <=> 0;
}

std::weak_ordering compareIdentifiers(const QString& a, const QString& b) {
    const bool aNumeric = isNumeric(a);
    const bool bNumeric = isNumeric(b);
    if (aNumeric && bNumeric)
        return compareNumeric(a, b);
    // Numeric identifiers rank below alphanumeric ones, so 1.0.0-1 is less than 1.0.0-alpha.
    if (aNumeric != bNumeric)
        return aNumeric ? std::weak_ordering::less : std::weak_ordering::greater;
    // Other identifiers compare by Unicode value and case-sensitively, so "Beta" is less than
    // "alpha".
    return QString::compare(a, b) <=> 0;
}

} // namespace

Version::Version(qint64 major, qint64 minor, qint64 patch, QStringList preRelease, QString build)
    : major_(major), minor_(minor), patch_(patch), preRelease_(std::move(preRelease)),
      build_(std::move(build)) {
    // Every construction, including through parse, goes through these checks; parse never produces
    // negative numbers, so this check matters for direct calls.
    if (major_ < 0 || minor_ < 0 || patch_ < 0)
        throw VersionFormatException(badShapeText());
    for (const QString& identifier : std::as_const(preRelease_)) {
        if (!isIdentifier(identifier))
            throw VersionFormatException(badShapeText());
    }
    if (!isBuildText(build_))
        throw VersionFormatException(badShapeText());
}

Version Version::parse(const QString& text) {
    // Whitespace-only text gets the empty-input message rather than the shape message.
    if (text.trimmed().isEmpty())
        throw VersionFormatException(emptyText());
    const QRegularExpressionMatch match = versionPattern().match(text);
    if (!match.hasMatch())
        throw VersionFormatException(badShapeText());

    // "1..2", ".1" and "1." have an empty number; they are refused rather than guessed at.
    const QStringList numbers = match.captured(1).split(u'.');
    qint64 parts[3] = {0, 0, 0};
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        // toLongLong fails both for an empty part and for digits beyond the qint64 range, and both
        // are refused.
        const qint64 value = numbers.at(i).toLongLong(&ok);
        if (!ok)
            throw VersionFormatException(badShapeText());
        if (i < 3)
            parts[i] = value;
    }

    QStringList preRelease;
    // Pre-release identifiers are split on dots; an empty one, as in "1.0.0-a..b", is refused by
    // the constructor.
    if (match.hasCaptured(2))
        preRelease = match.captured(2).split(u'.');
    // An absent build group gives an empty string, which the constructor accepts.
    return Version(parts[0], parts[1], parts[2], std::move(preRelease), match.captured(3));
}

// Every exception is swallowed, not just format errors, and each one is reported as none.
std::optional<Version> Version::tryParse(const QString& text) noexcept {
    try {
        return parse(text);
    } catch (...) {
        return std::nullopt;
    }
}

QString Version::toString() const {
    QString text =
        QString::number(major_) + u'.' + QString::number(minor_) + u'.' + QString::number(patch_);
    if (!preRelease_.isEmpty())
        text += u'-' + preRelease_.join(u'.');
    // An empty build adds nothing, so a version without build text prints as 1.2.3.
    if (!build_.trimmed().isEmpty())
        text += u'+' + build_;
    return text;
}

std::weak_ordering Version::operator<=>(const Version& other) const {
    if (const auto order = major_ <=> other.major_; order != 0)
        return order;
    if (const auto order = minor_ <=> other.minor_; order != 0)
        return order;
    if (const auto order = patch_ <=> other.patch_; order != 0)
        return order;
    // A release ranks above any of its pre-releases, so 1.0.0 is greater than 1.0.0-rc.
    if (preRelease_.isEmpty() != other.preRelease_.isEmpty())
        return preRelease_.isEmpty() ? std::weak_ordering::greater : std::weak_ordering::less;
    // Only the common length counts: "beta" and "beta.1" rank equal.
    const qsizetype common = std::min(preRelease_.size(), other.preRelease_.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const auto order = compareIdentifiers(preRelease_.at(i), other.preRelease_.at(i));
            order != 0)
            return order;
    }
    // Build text never affects the order, so 1.0.0+a and 1.0.0+b are equivalent.
    return std::weak_ordering::equivalent;
}
