/*
 * Parses lenient version text into numeric parts, pre-release identifiers and build text, and
 * writes it back in full three-part form. Versions are ordered by number first and then by
 * pre-release identifiers; build text plays no part in the order.
 */
#include "release_version.h"

#include <QRegularExpression>

std::optional<ReleaseVersion> ReleaseVersion::parse(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral(R"(^([0-9.]+)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?$)"));
    // Surrounding whitespace is trimmed first. The pattern then needs digits and dots, optionally
    // followed by "-pre" and "+build".
    const auto match = shape.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList numbers = match.captured(1).split(u'.');
    // More than three numbers fails. An empty piece, as in "1..2" or "1.", fails toInt and so
    // fails the parse.
    if (numbers.size() > 3)
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        parts[i] = numbers[i].toInt(&ok);
        if (!ok || parts[i] < 0)
            return std::nullopt;
    }
    ReleaseVersion version(parts[0], parts[1], parts[2]);
    if (match.hasCaptured(2)) {
        version.preRelease_ = match.captured(2).split(u'.');
        for (const QString& piece : version.preRelease_) {
            // A pre-release such as "-beta..1" splits into an empty identifier, which is refused.
            if (piece.isEmpty())
                return std::nullopt;
        }
    }
    version.build_ = match.captured(3);
    return version;
}

QString ReleaseVersion::text() const {
    QString out =
        QString::number(major_) + u'.' + QString::number(minor_) + u'.' + QString::number(patch_);
    if (!preRelease_.isEmpty())
        out += u'-' + preRelease_.join(u'.');
    // An absent build capture is an empty string, so no "+" is written for it.
    if (!build_.trimmed().isEmpty())
        out += u'+' + build_;
    return out;
}

namespace {
std::strong_ordering compareIdentifiers(const QString& a, const QString& b) {
    bool aNumeric = false;
    bool bNumeric = false;
    const qlonglong aValue = a.toLongLong(&aNumeric);
    const qlonglong bValue = b.toLongLong(&bNumeric);
    // Numeric identifiers compare by value ("2" below "10"), and a numeric one ranks below any
    // alphanumeric one. Other identifiers compare as text.
    if (aNumeric && bNumeric)
        return aValue <=> bValue;
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    const int order = a.compare(b);
    return order <=> 0;
}
} // namespace

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
    if (auto order = major_ <=> other.major_; order != 0)
        return order;
    if (auto order = minor_ <=> other.minor_; order != 0)
        return order;
    if (auto order = patch_ <=> other.patch_; order != 0)
        return order;
    // A release ranks above its own pre-releases.
    if (preRelease_.isEmpty() != other.preRelease_.isEmpty())
        return preRelease_.isEmpty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Identifiers compare pairwise. When all shared ones match, the longer list ranks higher, so
    // "1.0.0-a" < "1.0.0-a.1" and "-beta.2" < "-beta.10".
    const qsizetype common = std::min(preRelease_.size(), other.preRelease_.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (auto order = compareIdentifiers(preRelease_[i], other.preRelease_[i]); order != 0)
            return order;
    }
    return preRelease_.size() <=> other.preRelease_.size();
}
