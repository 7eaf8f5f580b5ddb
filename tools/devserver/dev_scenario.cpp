/*
 * Holds the scenario's switches and numbers and changes them from two sources: patched applies a
 * JSON object key by key, and withArguments applies command-line options. Both work on a copy and
 * throw std::invalid_argument at the first bad key or value, so the scenario they are called on is
 * left as it was. toJson writes the fields under the same keys patched reads, so its output can be
 * patched back in. The helpers at the top check each value's type and range and turn a wrong one
 * into the message the caller sees.
 */
#include "dev_scenario.h"

#include <limits>
#include <stdexcept>

namespace {
// Only a JSON boolean passes; 1 or "true" is refused with a message naming the key.
bool boolValue(const nlohmann::ordered_json& value, const std::string& key) {
    if (!value.is_boolean())
        throw std::invalid_argument("\"" + key + "\" must be true or false");
    return value.get<bool>();
}

// A JSON integer within [lowest, highest]; a fraction or a text is refused.
qint64 integerValue(const nlohmann::ordered_json& value, const std::string& what, qint64 lowest,
                    qint64 highest) {
    // A float such as 3.0 or a string such as "3" is refused; without the unsigned check below,
    // 18446744073709551615 would read as -1, which lies inside the range of wrong_length.
    if (!value.is_number_integer())
        throw std::invalid_argument(what);
    // A huge unsigned value would wrap round in a signed read.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(highest))
        throw std::invalid_argument(what);
    const qint64 number = value.get<qint64>();
    if (number < lowest || number > highest)
        throw std::invalid_argument(what);
    return number;
}

// Needs an object with "after"; "once" may be left out, keeping DropDownload's default, but any
// other key or a non-boolean "once" throws: {"after": 10, "once": 1} is refused.
DevScenario::DropDownload dropValue(const nlohmann::ordered_json& value) {
    const std::string what =
        "\"drop_download\" must be null or {\"after\": bytes (>= 0), \"once\": true or false}";
    if (!value.is_object() || !value.contains("after"))
        throw std::invalid_argument(what);
    DevScenario::DropDownload drop;
    for (const auto& [key, member] : value.items()) {
        if (key == "after")
            drop.after = integerValue(member, what, 0, std::numeric_limits<qint64>::max());
        else if (key == "once" && member.is_boolean())
            drop.once = member.get<bool>();
        else
            throw std::invalid_argument(what);
    }
    return drop;
}

// The whole text must be a signed 64-bit integer within [lowest, highest]; "abc" or a value past
// the 64-bit range leaves ok false and throws.
qint64 numberArgument(const QString& text, const std::string& what, qint64 lowest, qint64 highest) {
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < lowest || number > highest)
        throw std::invalid_argument(what);
    return number;
}
} // namespace

// None maps to an empty name; toJson writes null for it instead.
QString DevScenario::failureName(PackageFailure failure) {
    switch (failure) {
    case PackageFailure::ServerError:
        return QStringLiteral("500");
    case PackageFailure::BrokenZip:
        return QStringLiteral("broken-zip");
    case PackageFailure::ZipSlip:
        return QStringLiteral("zip-slip");
    case PackageFailure::None:
        break;
    }
    return {};
}

// Both the empty name and "none" give None, so an option or patch can clear a failure; an unknown
// name gives nullopt and the callers throw.
std::optional<DevScenario::PackageFailure> DevScenario::failureFromName(const QString& name) {
    if (name == u"500")
        return PackageFailure::ServerError;
    if (name == u"broken-zip")
        return PackageFailure::BrokenZip;
    if (name == u"zip-slip")
        return PackageFailure::ZipSlip;
    if (name.isEmpty() || name == u"none")
        return PackageFailure::None;
    return std::nullopt;
}

// ordered_json keeps insertion order, so the keys come out in this fixed order.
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
    out["generated_games"] = generatedGames;
    out["generated_moves"] = generatedMoves;
    if (dropDownload) {
        out["drop_download"]["after"] = dropDownload->after;
        out["drop_download"]["once"] = dropDownload->once;
    } else {
        out["drop_download"] = nullptr;
    }
    out["wrong_length"] = wrongLength;
    out["ignore_ranges"] = ignoreRanges;
    return out;
}

// Keys missing from the patch keep their values; an unknown key throws rather than being ignored.
DevScenario DevScenario::patched(const nlohmann::ordered_json& patch) const {
    if (!patch.is_object())
        throw std::invalid_argument("the scenario must be a JSON object");
    constexpr qint64 most = std::numeric_limits<qint64>::max();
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
        } else if (key == "ignore_ranges") {
            next.ignoreRanges = boolValue(value, key);
        } else if (key == "slow_download") {
            next.slowDownloadBytesPerSecond =
                value.is_null()
                    ? 0
                    : integerValue(value, "\"slow_download\" must be bytes per second (>= 0)", 0,
                                   most);
        } else if (key == "failing_package") {
            // Starting from None lets null clear the failure; a string is looked up by name, and
            // any other type becomes nullopt so the check below throws.
            std::optional<PackageFailure> failure = PackageFailure::None;
            if (value.is_string())
                failure = failureFromName(QString::fromStdString(value.get<std::string>()));
            else if (!value.is_null())
                failure = std::nullopt;
            if (!failure)
                throw std::invalid_argument("\"failing_package\" must be null, \"500\", "
                                            "\"broken-zip\" or \"zip-slip\"");
            next.failingPackage = *failure;
        } else if (key == "generated_games") {
            // The range is checked on the 64-bit value before it is narrowed to int.
            next.generatedGames = int(
                integerValue(value, "\"generated_games\" must be a number of games (0 to 100000)",
                             0, largestGeneratedCatalogue));
        } else if (key == "generated_moves") {
            next.generatedMoves = int(
                integerValue(value, "\"generated_moves\" must be a number of moves (0 to 10000)", 0,
                             mostGeneratedMoves));
        } else if (key == "drop_download") {
            // Null clears the drop; an object replaces it whole, so a missing "once" is not
            // carried over from the old one.
            next.dropDownload =
                value.is_null() ? std::nullopt : std::optional<DropDownload>(dropValue(value));
        } else if (key == "wrong_length") {
            // The lowest bound is -most, not the qint64 minimum, so -9223372036854775808 is
            // refused.
            next.wrongLength = integerValue(value,
                                            "\"wrong_length\" must be a whole number of "
                                            "bytes",
                                            -most, most);
        } else {
            throw std::invalid_argument("unknown scenario key \"" + key + "\"");
        }
    }
    return next;
}

// Arguments are read left to right and a later option overrides an earlier one; a value comes
// after "=" or as the next argument.
DevScenario DevScenario::withArguments(const QStringList& arguments) const {
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const QStringList flags = {QStringLiteral("--maintenance"),
                               QStringLiteral("--policy-not-approved"),
                               QStringLiteral("--profile-not-registered"),
                               QStringLiteral("--premium-plan"),
                               QStringLiteral("--no-content-length"),
                               QStringLiteral("--ignore-ranges")};
    DevScenario next = *this;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasValue = false;
        // Splits at the first '=' only when a name precedes it: "--slow-download=100" gives name
        // "--slow-download" and value "100", while "=5" stays whole and ends as an unknown option.
        if (const qsizetype equals = name.indexOf(u'='); equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
            hasValue = true;
        }
        // "--maintenance=1" is refused rather than read as a switch.
        if (hasValue && flags.contains(name))
            throw std::invalid_argument(name.toStdString() + " takes no value");
        // Without an inline value the next argument is consumed and i advanced past it, whatever
        // it looks like: in "--slow-download --maintenance" the second word becomes the value and
        // fails to parse.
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
        } else if (name == u"--ignore-ranges") {
            next.ignoreRanges = true;
        } else if (name == u"--slow-download") {
            next.slowDownloadBytesPerSecond =
                numberArgument(takeValue(), "--slow-download needs bytes per second", 0, most);
        } else if (name == u"--failing-package") {
            // A value of none, or an empty one after '=', resets the failure.
            const auto failure = failureFromName(takeValue());
            if (!failure)
                throw std::invalid_argument("--failing-package takes 500, broken-zip or zip-slip");
            next.failingPackage = *failure;
        } else if (name == u"--generated-games") {
            next.generatedGames = int(numberArgument(takeValue(),
                                                     "--generated-games needs a number of games "
                                                     "(0 to 100000)",
                                                     0, largestGeneratedCatalogue));
        } else if (name == u"--generated-moves") {
            next.generatedMoves = int(numberArgument(
                takeValue(), "--generated-moves needs a number of moves (0 to 10000)", 0,
                mostGeneratedMoves));
        } else if (name == u"--drop-download-after" || name == u"--drop-download-once") {
            // Both options parse alike and only the name sets once: "--drop-download-once 1024"
            // gives {1024, true}, and a later use of either replaces it.
            const qint64 after = numberArgument(
                takeValue(), name.toStdString() + " needs a number of bytes", 0, most);
            next.dropDownload = DropDownload{after, name == u"--drop-download-once"};
        } else if (name == u"--wrong-length") {
            next.wrongLength = numberArgument(
                takeValue(), "--wrong-length needs a number of bytes (may be negative)", -most,
                most);
        } else {
            // The message quotes the argument as given, including any "=value".
            throw std::invalid_argument("unknown option " + arguments[i].toStdString());
        }
    }
    return next;
}
