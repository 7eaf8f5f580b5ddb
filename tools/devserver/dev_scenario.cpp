#include "dev_scenario.h"

#include <stdexcept>

namespace {
bool boolValue(const nlohmann::ordered_json& value, const std::string& key) {
    if (!value.is_boolean())
        throw std::invalid_argument("\"" + key + "\" must be true or false");
    return value.get<bool>();
}
} // namespace

QString DevScenario::failureName(PackageFailure failure) {
    switch (failure) {
    case PackageFailure::ServerError:
        return QStringLiteral("500");
    case PackageFailure::BrokenZip:
        return QStringLiteral("broken-zip");
    case PackageFailure::None:
        break;
    }
    return {};
}

std::optional<DevScenario::PackageFailure> DevScenario::failureFromName(const QString& name) {
    if (name == u"500")
        return PackageFailure::ServerError;
    if (name == u"broken-zip")
        return PackageFailure::BrokenZip;
    if (name.isEmpty() || name == u"none")
        return PackageFailure::None;
    return std::nullopt;
}

nlohmann::ordered_json DevScenario::toJson() const {
    nlohmann::ordered_json out;
    out["maintenance"] = maintenance;
    out["policy_not_approved"] = policyNotApproved;
    out["profile_not_registered"] = profileNotRegistered;
    out["premium_plan"] = premiumPlan;
    out["slow_download"] = slowDownloadBytesPerSecond;
    out["no_content_length"] = noContentLength;
    if (failingPackage == PackageFailure::None)
        out["failing_package"] = nullptr;
    else
        out["failing_package"] = failureName(failingPackage).toStdString();
    return out;
}

DevScenario DevScenario::patched(const nlohmann::ordered_json& patch) const {
    if (!patch.is_object())
        throw std::invalid_argument("the scenario must be a JSON object");
    DevScenario next = *this;
    for (const auto& [key, value] : patch.items()) {
        if (key == "maintenance") {
            next.maintenance = boolValue(value, key);
        } else if (key == "policy_not_approved") {
            next.policyNotApproved = boolValue(value, key);
        } else if (key == "profile_not_registered") {
            next.profileNotRegistered = boolValue(value, key);
        } else if (key == "premium_plan") {
            next.premiumPlan = boolValue(value, key);
        } else if (key == "no_content_length") {
            next.noContentLength = boolValue(value, key);
        } else if (key == "slow_download") {
            if (value.is_null()) {
                next.slowDownloadBytesPerSecond = 0;
            } else if (value.is_number_integer() && value.get<qint64>() >= 0) {
                next.slowDownloadBytesPerSecond = value.get<qint64>();
            } else {
                throw std::invalid_argument("\"slow_download\" must be bytes per second (>= 0)");
            }
        } else if (key == "failing_package") {
            std::optional<PackageFailure> failure = PackageFailure::None;
            if (value.is_string())
                failure = failureFromName(QString::fromStdString(value.get<std::string>()));
            else if (!value.is_null())
                failure = std::nullopt;
            if (!failure)
                throw std::invalid_argument("\"failing_package\" must be null, \"500\" or "
                                            "\"broken-zip\"");
            next.failingPackage = *failure;
        } else {
            throw std::invalid_argument("unknown scenario key \"" + key + "\"");
        }
    }
    return next;
}

DevScenario DevScenario::withArguments(const QStringList& arguments) const {
    DevScenario next = *this;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasValue = false;
        if (const qsizetype equals = name.indexOf(u'='); equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    throw std::invalid_argument(name.toStdString() + " needs a value");
                value = arguments[++i];
            }
            return value;
        };
        if (name == u"--maintenance") {
            next.maintenance = true;
        } else if (name == u"--policy-not-approved") {
            next.policyNotApproved = true;
        } else if (name == u"--profile-not-registered") {
            next.profileNotRegistered = true;
        } else if (name == u"--premium-plan") {
            next.premiumPlan = true;
        } else if (name == u"--no-content-length") {
            next.noContentLength = true;
        } else if (name == u"--slow-download") {
            bool ok = false;
            const qint64 rate = takeValue().toLongLong(&ok);
            if (!ok || rate < 0)
                throw std::invalid_argument("--slow-download needs bytes per second");
            next.slowDownloadBytesPerSecond = rate;
        } else if (name == u"--failing-package") {
            const auto failure = failureFromName(takeValue());
            if (!failure)
                throw std::invalid_argument("--failing-package takes 500 or broken-zip");
            next.failingPackage = *failure;
        } else {
            throw std::invalid_argument("unknown option " + arguments[i].toStdString());
        }
        if (hasValue && (name == u"--maintenance" || name == u"--policy-not-approved" ||
                         name == u"--profile-not-registered" || name == u"--premium-plan" ||
                         name == u"--no-content-length"))
            throw std::invalid_argument(name.toStdString() + " takes no value");
    }
    return next;
}
