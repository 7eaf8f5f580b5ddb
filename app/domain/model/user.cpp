/*
 * Builds shared, read-only User objects from the service's JSON, writes them back and renders them
 * as text, and splits the full name into its two parts. Nested objects (workplace, desired body
 * part, plan) are looked up once as pointers and parsed only when present; the workplace and plan
 * become optionals and the body part a shared pointer that stays null when absent.
 */
#include "domain/model/user.h"

#include "domain/converter/json_reader.h"
#include "domain/converter/json_writer.h"
#include "domain/converter/record_text.h"

UserPtr User::fromJson(const nlohmann::ordered_json& json) {
    const JsonReader reader(json, "User");
    const auto* workplace = reader.optionalObject("workplace");
    const auto* desiredBodyPart = reader.optionalObject("desired_body_part");
    const auto* plan = reader.optionalObject("plan");
    // make_shared of a const User, so every holder of the pointer shares one object and can only
    // read it.
    return std::make_shared<const User>(User{
        .id = reader.requiredInt("id"),
        .workplace = workplace ? std::optional(Facility::fromJson(*workplace)) : std::nullopt,
        .name = reader.optionalString("name"),
        .email = reader.requiredString("email"),
        .fullName = reader.optionalString("full_name"),
        .fullNameKana = reader.optionalString("full_name_kana"),
        .country = reader.optionalString("country"),
        .birthday = reader.optionalDateTime("birthday"),
        .isEpilepsy = reader.optionalBool("is_epilepsy"),
        .diseaseName = reader.optionalString("disease_name"),
        .desiredBodyPart = desiredBodyPart ? BodyPart::fromJson(*desiredBodyPart) : nullptr,
        .plan = plan ? std::optional(Plan::fromJson(*plan)) : std::nullopt,
    });
}

nlohmann::ordered_json User::toJson() const {
    // ordered_json keeps insertion order, so the keys come out in the order assigned below.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["workplace"] = JsonWriter::object(workplace);
    json["name"] = JsonWriter::text(name);
    json["email"] = JsonWriter::text(email);
    json["full_name"] = JsonWriter::text(fullName);
    json["full_name_kana"] = JsonWriter::text(fullNameKana);
    json["country"] = JsonWriter::text(country);
    json["birthday"] = JsonWriter::dateTime(birthday);
    json["is_epilepsy"] = JsonWriter::boolean(isEpilepsy);
    json["disease_name"] = JsonWriter::text(diseaseName);
    json["desired_body_part"] = JsonWriter::object(desiredBodyPart);
    json["plan"] = JsonWriter::object(plan);
    return json;
}

QString User::toString() const {
    return RecordText("User")
        .field("id", id)
        .field("workplace", workplace)
        .field("name", name)
        .field("email", email)
        .field("fullName", fullName)
        .field("fullNameKana", fullNameKana)
        .field("country", country)
        .field("birthday", birthday)
        .field("isEpilepsy", isEpilepsy)
        .field("diseaseName", diseaseName)
        .field("desiredBodyPart", desiredBodyPart)
        .field("plan", plan)
        .toString();
}

QString User::lastName() const {
    if (!fullName)
        return {};
    const qsizetype space = fullName->indexOf(u' ');
    // Example: "A B" gives "A"; "A" without a space gives "A"; " B" with a leading space gives an
    // empty string, since the space sits at index 0.
    return space < 0 ? *fullName : fullName->left(space);
}

QString User::firstName() const {
    if (!fullName)
        return {};
    // Split at every single space, so "A  B" gives an empty second piece.
    const QStringList pieces = fullName->split(u' ');
    // Example: "A B C" gives "B", "A" gives an empty string, and " B" gives "B" even though
    // lastName then gives an empty string.
    return pieces.size() >= 2 ? pieces.at(1) : QString();
}
