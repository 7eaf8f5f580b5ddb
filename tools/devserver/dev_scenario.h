#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The situations the demo service can be put in: by command-line switches, by the admin endpoint
// and by tests. Policy approval and profile registration end their scenario, as on the real
// service.
struct DevScenario {
    enum class PackageFailure { None, ServerError, BrokenZip, ZipSlip };

    // A package answer whose connection is closed after `after` bytes of its body, with the whole
    // length announced; `once`: only the next package answer, later ones are whole.
    struct DropDownload {
        qint64 after = 0;
        bool once = false;
        bool operator==(const DropDownload&) const = default;
    };

    // Beyond this a generated catalogue is surely a typo.
    static constexpr int largestGeneratedCatalogue = 100000;
    static constexpr int mostGeneratedMoves = 10000;

    bool maintenance = false;              // 503 everywhere but the admin endpoint
    bool policyNotApproved = false;        // 403 "POLICY_IS_NOT_APPROVED" until approved
    bool profileNotRegistered = false;     // 400 "PROFILE_NOT_REGISTERED" until a profile is saved
    bool premiumPlan = false;              // the facility account holds the premium plan
    qint64 slowDownloadBytesPerSecond = 0; // 0: as fast as the connection goes
    bool noContentLength = false;          // downloads are chunked, without a length
    PackageFailure failingPackage = PackageFailure::None;
    int generatedGames = 0;                   // > 0: a made-up catalogue of that many games
    int generatedMoves = 0;                   // > 0: that many made-up moves, two icons each
    std::optional<DropDownload> dropDownload; // package bodies cut short
    qint64 wrongLength = 0;                   // package answers announce the length + this
    bool ignoreRanges = false;                // package answers are whole, whatever the Range

    bool operator==(const DevScenario&) const = default;

    // {"maintenance": false, ..., "failing_package": null | "500" | "broken-zip" | "zip-slip",
    //  "generated_games": 0, "generated_moves": 0, "drop_download": null | {"after": K, "once":
    //  false}, "wrong_length": 0, "ignore_ranges": false}
    nlohmann::ordered_json toJson() const;
    // Applies the keys present in `patch`; throws std::invalid_argument on an unknown key or a
    // value of the wrong type, leaving nothing half applied.
    DevScenario patched(const nlohmann::ordered_json& patch) const;
    // Applies command-line switches ("--maintenance", "--slow-download=1000", ...); throws
    // std::invalid_argument naming the first switch it does not know.
    DevScenario withArguments(const QStringList& arguments) const;

    static QString failureName(PackageFailure failure);
    static std::optional<PackageFailure> failureFromName(const QString& name);
};
