#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The situations the demo service can be put in: by command-line switches, by the admin endpoint
// and by tests. Policy approval and profile registration end their scenario, as on the real
// service.
struct DevScenario {
    enum class PackageFailure { None, ServerError, BrokenZip };

    bool maintenance = false;              // 503 everywhere but the admin endpoint
    bool policyNotApproved = false;        // 403 "POLICY_IS_NOT_APPROVED" until approved
    bool profileNotRegistered = false;     // 400 "PROFILE_NOT_REGISTERED" until a profile is saved
    bool premiumPlan = false;              // the facility account holds the premium plan
    qint64 slowDownloadBytesPerSecond = 0; // 0: as fast as the connection goes
    bool noContentLength = false;          // downloads are chunked, without a length
    PackageFailure failingPackage = PackageFailure::None;

    bool operator==(const DevScenario&) const = default;

    // {"maintenance": false, ..., "failing_package": null | "500" | "broken-zip"}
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
