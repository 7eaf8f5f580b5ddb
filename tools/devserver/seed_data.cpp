/*
 * Loads the dev server's seed from JSON text, either built in or read from a file, into SeedData.
 * Each top-level array is read with typed helpers that throw std::runtime_error naming the place,
 * such as "seed: game 7: bad version". Once everything is read, check() enforces unique ids,
 * cross-references between lists, parsable versions and slash-free game names. Lookups by id scan
 * the lists linearly and return pointers into them.
 */
#include "seed_data.h"

#include "release_version.h"

#include <QFile>
#include <QSet>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

// The built-in seed text, NUL-terminated, which builtIn() parses.
extern const char* const tovalinDevServerSeedJson;

namespace {
using nlohmann::json;

// Every failure message has the form "seed: <where>: <what>", so one exception type covers every
// seed error.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("seed: " + where + ": " + what);
}

// A missing key fails here. A key present with null is returned as it is, and the typed readers
// then reject it by type.
const json& member(const json& object, const char* key, const std::string& where) {
    if (!object.is_object())
        fail(where, "not an object");
    auto it = object.find(key);
    if (it == object.end())
        fail(where, std::string("missing \"") + key + "\"");
    return *it;
}

int requiredInt(const json& object, const char* key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_number_integer())
        fail(where, std::string("\"") + key + "\" is not an integer");
    return value.get<int>();
}

QString requiredString(const json& object, const char* key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_string())
        fail(where, std::string("\"") + key + "\" is not a string");
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> optionalString(const json& object, const char* key,
                                      const std::string& where) {
    // For the optional readers, an absent key and an explicit null both mean "not given"; any
    // other wrong type still fails.
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail(where, std::string("\"") + key + "\" is not a string");
    return QString::fromStdString(it->get<std::string>());
}

std::optional<int> optionalInt(const json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        fail(where, std::string("\"") + key + "\" is not an integer");
    return it->get<int>();
}

std::optional<bool> optionalBool(const json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        fail(where, std::string("\"") + key + "\" is not a boolean");
    return it->get<bool>();
}

// An absent or null key gives an empty list. Every element must be an integer, so [1, "2"] fails.
QList<int> intList(const json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_array())
        fail(where, std::string("\"") + key + "\" is not an array");
    QList<int> out;
    for (const json& element : *it) {
        if (!element.is_number_integer())
            fail(where, std::string("\"") + key + "\" holds a non-integer");
        out.append(element.get<int>());
    }
    return out;
}

// Each top-level array is required: a seed missing "moves" fails even when nothing refers to
// moves.
const json& array(const json& root, const char* key) {
    const json& value = member(root, key, "top level");
    if (!value.is_array())
        fail(key, "not an array");
    return value;
}

// Location text for messages, e.g. at("game", 7) is "game 7".
std::string at(const char* kind, int id) {
    return std::string(kind) + " " + std::to_string(id);
}

SeedData::User readUser(const json& object, const std::string& where) {
    SeedData::User user;
    user.id = requiredInt(object, "id", where);
    // Once the id is read, later failures name the user, as in "player 12". A bad id itself
    // reports only the caller's label.
    const std::string here = where + " " + std::to_string(user.id);
    user.name = optionalString(object, "name", here);
    user.email = requiredString(object, "email", here);
    user.fullName = optionalString(object, "full_name", here);
    user.fullNameKana = optionalString(object, "full_name_kana", here);
    user.country = optionalString(object, "country", here);
    user.birthday = optionalString(object, "birthday", here);
    user.isEpilepsy = optionalBool(object, "is_epilepsy", here);
    user.diseaseName = optionalString(object, "disease_name", here);
    user.desiredBodyPartId = optionalInt(object, "desired_body_part_id", here);
    user.planId = optionalInt(object, "plan_id", here);
    user.favoriteGameIds = intList(object, "favorite_game_ids", here);
    return user;
}

// A duplicate fails on its second occurrence: two games with id 7 give "seed: game 7: duplicate
// id".
template <typename T> void requireUniqueIds(const QList<T>& items, const char* kind) {
    QSet<int> seen;
    for (const T& item : items) {
        if (seen.contains(item.id))
            fail(at(kind, item.id), "duplicate id");
        seen.insert(item.id);
    }
}

template <typename T> bool hasId(const QList<T>& items, int id) {
    for (const T& item : items) {
        if (item.id == id)
            return true;
    }
    return false;
}

// The returned pointer points into the list and stays valid only while that list is unchanged.
template <typename T> const T* findId(const QList<T>& items, int id) {
    for (const T& item : items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

template <typename T>
void requireKnown(const QList<int>& ids, const QList<T>& items, const std::string& where,
                  const char* what) {
    for (int id : ids) {
        if (!hasId(items, id))
            fail(where, std::string("unknown ") + what + " " + std::to_string(id));
    }
}

// Runs after every list is read, so a reference may name an item listed later in the JSON.
void check(const SeedData& seed) {
    requireUniqueIds(seed.plans, "plan");
    requireUniqueIds(seed.sensors, "sensor");
    requireUniqueIds(seed.moves, "move");
    requireUniqueIds(seed.bodyParts, "body part");
    requireUniqueIds(seed.games, "game");
    requireUniqueIds(seed.notices, "notice");
    // The facility user is added to the players for the uniqueness check, so a player with the
    // facility user's id counts as a duplicate.
    QList<SeedData::User> users = seed.players;
    users.prepend(seed.facilityUser);
    requireUniqueIds(users, "user");
    for (const SeedData::User& user : users) {
        const std::string where = at("user", user.id);
        if (user.planId && !hasId(seed.plans, *user.planId))
            fail(where, "unknown plan");
        if (user.desiredBodyPartId && !hasId(seed.bodyParts, *user.desiredBodyPartId))
            fail(where, "unknown body part");
        // Favourites may name only seed games.
        requireKnown(user.favoriteGameIds, seed.games, where, "game");
    }
    for (const SeedData::Game& game : seed.games) {
        const std::string where = at("game", game.id);
        requireKnown(game.sensorIds, seed.sensors, where, "sensor");
        requireKnown(game.moveIds, seed.moves, where, "move");
        requireKnown(game.bodyPartIds, seed.bodyParts, where, "body part");
        requireKnown(game.planIds, seed.plans, where, "plan");
        // Versions must parse with ReleaseVersion's lenient rules: "1.2" passes, while "v1.2"
        // fails the pattern.
        if (!ReleaseVersion::parse(game.version))
            fail(where, "bad version");
        // Names containing a forward slash or a backslash are refused.
        if (game.name.contains(u'/') || game.name.contains(u'\\'))
            fail(where, "a name with a slash cannot name the program file");
    }
    // The release entry is optional; when it is present, only its version is checked.
    if (seed.release && !ReleaseVersion::parse(seed.release->version))
        fail("platform_info", "bad version");
}
} // namespace

SeedData SeedData::builtIn() {
    // Built from a const char*, so the text ends at its first NUL.
    return fromJson(QByteArray(tovalinDevServerSeedJson));
}

SeedData SeedData::fromFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened throws with the path and Qt's error text.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("seed: cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return fromJson(file.readAll());
}

SeedData SeedData::fromJson(const QByteArray& text) {
    json root;
    try {
        root = json::parse(text.constData(), text.constData() + text.size());
    } catch (const json::parse_error& error) {
        // The parser's error becomes a runtime_error ("seed: JSON: ..."), so callers catch a
        // single type.
        fail("JSON", error.what());
    }
    SeedData seed;
    for (const json& object : array(root, "plans")) {
        const int id = requiredInt(object, "id", "plan");
        // is_premium is an integer, and any positive value means premium: 1 and 2 are premium,
        // while 0 and -1 are not.
        seed.plans.append({id, requiredInt(object, "is_premium", at("plan", id)) > 0});
    }

    const json& account = member(root, "facility_account", "top level");
    seed.facilityPassword = requiredString(account, "password", "facility_account");
    seed.facilityUser = readUser(member(account, "user", "facility_account"), "facility user");
    const json& facility = member(account, "facility", "facility_account");
    seed.facility.id = requiredInt(facility, "id", "facility");
    seed.facility.name = requiredString(facility, "name", "facility");
    seed.facility.organization = requiredString(facility, "organization", "facility");
    seed.facility.serviceFormats = intList(facility, "service_formats", "facility");
    // An absent or null therapist count or capacity reads as 0.
    seed.facility.numOfTherapist =
        optionalInt(facility, "num_of_therapist", "facility").value_or(0);
    seed.facility.userCapacity = optionalInt(facility, "user_capacity", "facility").value_or(0);
    seed.facility.website = optionalString(facility, "website", "facility");
    seed.facility.phoneNumber = optionalString(facility, "phone_number", "facility");

    // Players go through the same readUser as the facility user, so each one needs an id and an
    // email.
    for (const json& object : array(root, "players"))
        seed.players.append(readUser(object, "player"));

    for (const json& object : array(root, "sensors")) {
        Sensor sensor;
        sensor.id = requiredInt(object, "id", "sensor");
        const std::string where = at("sensor", sensor.id);
        sensor.name = requiredString(object, "name", where);
        // Sensor icons, like body-part icons below, default to present.
        sensor.hasIcon = optionalBool(object, "has_icon", where).value_or(true);
        seed.sensors.append(sensor);
    }
    for (const json& object : array(root, "moves")) {
        Move move;
        move.id = requiredInt(object, "id", "move");
        const std::string where = at("move", move.id);
        move.name = requiredString(object, "name", where);
        move.nameJa = requiredString(object, "name_ja", where);
        // "icons" is either the string "b", meaning only the second icon, or a count from 0 to 2.
        // A count of 0 means none, 1 means icon A only and 2 means both; an absent value means 1.
        // Any other string fails here, and other non-integer types fail in optionalInt.
        if (auto it = object.find("icons"); it != object.end() && it->is_string()) {
            if (it->get<std::string>() != "b")
                fail(where, "\"icons\" must be 0, 1, 2 or \"b\"");
            move.hasIconA = false;
            move.hasIconB = true;
        } else {
            const int count = optionalInt(object, "icons", where).value_or(1);
            if (count < 0 || count > 2)
                fail(where, "\"icons\" must be 0, 1, 2 or \"b\"");
            move.hasIconA = count >= 1;
            move.hasIconB = count == 2;
        }
        seed.moves.append(move);
    }
    for (const json& object : array(root, "body_parts")) {
        BodyPart part;
        part.id = requiredInt(object, "id", "body part");
        const std::string where = at("body part", part.id);
        part.name = requiredString(object, "name", where);
        part.nameJa = requiredString(object, "name_ja", where);
        part.hasIcon = optionalBool(object, "has_icon", where).value_or(true);
        seed.bodyParts.append(part);
    }
    for (const json& object : array(root, "games")) {
        Game game;
        game.id = requiredInt(object, "id", "game");
        const std::string where = at("game", game.id);
        game.name = requiredString(object, "name", where);
        game.text = requiredString(object, "text", where);
        game.version = requiredString(object, "version", where);
        // Defaults: exit code 0, a logo, and no crash handler.
        game.exitCode = optionalInt(object, "exit_code", where).value_or(0);
        game.hasLogo = optionalBool(object, "logo", where).value_or(true);
        game.crashHandler = optionalBool(object, "crash_handler", where).value_or(false);
        // An absent or null layout leaves the member as Game initialises it; an unknown name
        // fails.
        if (const auto layout = optionalString(object, "layout", where)) {
            const auto known = Game::layoutFromName(*layout);
            if (!known)
                fail(where, "\"layout\" must be \"standard\", \"crash_handler_only\" or "
                            "\"program_in_folder\"");
            game.layout = *known;
        }
        // The size is read as qint64, so it may exceed int. A negative value or a non-integer
        // fails, and an absent or null size leaves the default.
        if (auto it = object.find("package_size"); it != object.end() && !it->is_null()) {
            if (!it->is_number_integer() || it->get<qint64>() < 0)
                fail(where, "\"package_size\" is not a non-negative integer");
            game.packageSize = it->get<qint64>();
        }
        game.sensorIds = intList(object, "sensor_ids", where);
        game.moveIds = intList(object, "move_ids", where);
        game.bodyPartIds = intList(object, "body_part_ids", where);
        game.planIds = intList(object, "plan_ids", where);
        // staff_role must be present; each of its five role texts is optional, in the order
        // credit, graphic, program, planning, sound.
        const json& staff = member(object, "staff_role", where);
        game.staffRole = {
            optionalString(staff, "credit", where), optionalString(staff, "graphic", where),
            optionalString(staff, "program", where), optionalString(staff, "planning", where),
            optionalString(staff, "sound", where)};
        seed.games.append(game);
    }
    // Entries of "informations" become notices, with important and read both defaulting to false.
    for (const json& object : array(root, "informations")) {
        Notice notice;
        notice.id = requiredInt(object, "id", "notice");
        const std::string where = at("notice", notice.id);
        notice.title = requiredString(object, "title", where);
        notice.text = requiredString(object, "text", where);
        notice.important = optionalBool(object, "is_important", where).value_or(false);
        notice.read = optionalBool(object, "read", where).value_or(false);
        seed.notices.append(notice);
    }
    // platform_info is optional, and null counts as absent.
    if (auto it = root.find("platform_info"); it != root.end() && !it->is_null()) {
        const int id = requiredInt(*it, "id", "platform_info");
        seed.release = Release{id, requiredString(*it, "version", "platform_info")};
    }
    check(seed);
    return seed;
}

QString SeedData::Game::programPath() const {
    // With CrashHandlerOnly the path is empty, with ProgramInFolder it is executableName() under
    // "bin/", and with Standard it is the bare executableName().
    switch (layout) {
    case Layout::CrashHandlerOnly:
        return {};
    case Layout::ProgramInFolder:
        return QStringLiteral("bin/") + executableName();
    case Layout::Standard:
        break;
    }
    // Reached after the switch, so a Layout value outside the named cases also gets the bare name.
    return executableName();
}

std::optional<SeedData::Game::Layout> SeedData::Game::layoutFromName(const QString& name) {
    // Names match exactly and case-sensitively, so "Standard" gives nullopt.
    if (name == u"standard")
        return Layout::Standard;
    if (name == u"crash_handler_only")
        return Layout::CrashHandlerOnly;
    if (name == u"program_in_folder")
        return Layout::ProgramInFolder;
    return std::nullopt;
}

const SeedData::Game* SeedData::game(int id) const {
    // Each lookup is a linear scan that returns nullptr for an unknown id.
    return findId(games, id);
}
const SeedData::Plan* SeedData::plan(int id) const {
    return findId(plans, id);
}
const SeedData::BodyPart* SeedData::bodyPart(int id) const {
    return findId(bodyParts, id);
}
const SeedData::Move* SeedData::move(int id) const {
    return findId(moves, id);
}
const SeedData::Sensor* SeedData::sensor(int id) const {
    return findId(sensors, id);
}
const SeedData::User* SeedData::player(int id) const {
    return findId(players, id);
}

// The first plan with the premium flag, in seed order; nullptr when there is none.
const SeedData::Plan* SeedData::premiumPlan() const {
    for (const Plan& plan : plans) {
        if (plan.premium)
            return &plan;
    }
    return nullptr;
}
