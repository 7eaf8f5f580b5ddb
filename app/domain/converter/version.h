#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

// A package or release version: major.minor.patch, optional pre-release identifiers and an
// optional build text. Ordering ignores the build text, so two versions that differ only there
// are equal.
class Version {
public:
    Version() = default;
    // Throws VersionFormatException when a number is negative or an identifier is malformed.
    Version(qint64 major, qint64 minor, qint64 patch, QStringList preRelease = {},
            QString build = {});

    // Lenient: "3.1.02" is 3.1.2 and "2" is 2.0.0. Throws VersionFormatException.
    static Version parse(const QString& text);
    static std::optional<Version> tryParse(const QString& text) noexcept;

    qint64 majorVersion() const { return major_; }
    qint64 minorVersion() const { return minor_; }
    qint64 patchVersion() const { return patch_; }
    const QStringList& preRelease() const { return preRelease_; }
    const QString& build() const { return build_; }
    bool isPreRelease() const { return !preRelease_.isEmpty(); }

    // "1.2.3-beta.1+abc"; the build part only when it is not blank.
    QString toString() const;

    std::weak_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }

private:
    qint64 major_ = 0;
    qint64 minor_ = 0;
    qint64 patch_ = 0;
    QStringList preRelease_;
    QString build_;
};
