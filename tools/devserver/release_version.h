#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

// A version as the service compares them: major.minor.patch, optional pre-release identifiers
// ("-beta.2") and build text ("+5"). Lenient like the launcher: "3.1.02" is 3.1.2, "2" is 2.0.0.
class ReleaseVersion {
public:
    ReleaseVersion() = default;
    ReleaseVersion(int major, int minor, int patch) : major_(major), minor_(minor), patch_(patch) {}

    static std::optional<ReleaseVersion> parse(const QString& text);

    QString text() const;
    // The next patch release, without pre-release identifiers.
    ReleaseVersion nextPatch() const { return {major_, minor_, patch_ + 1}; }

    std::strong_ordering operator<=>(const ReleaseVersion& other) const;
    bool operator==(const ReleaseVersion& other) const { return (*this <=> other) == 0; }

private:
    int major_ = 0;
    int minor_ = 0;
    int patch_ = 0;
    QStringList preRelease_;
    QString build_;
};
