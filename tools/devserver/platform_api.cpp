/*
 * Serves the demo service's JSON API from state held in memory. handle matches the path to a Route
 * and checks the method. Login and the error log are let through without a token. Every other
 * route needs a bearer token that belongs to a caller, then passes the scenario's policy and
 * profile gates before dispatch sends it to one handler per kind. The constructor builds the state
 * from the seed: accounts, facility, favourites, read notices and version lists. The handlers and
 * the admin methods issueToken, bumpVersion, setScenario and forgetTokens change it. Game lists
 * are joined from cached JSON fragments, which setBaseUrl clears and setScenario partly clears.
 * Failures are answered through failure in English or Japanese.
 */
#include "platform_api.h"

#include "generated_catalogue.h"
#include "release_version.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <stdexcept>

using nlohmann::ordered_json;

namespace {
// The service's fixed path segment of its error log.
constexpr QStringView errorLogPath = u"/v1/Jr2WnPbE9kTuM6qA";

// QString::toStdString produces UTF-8, which is what the JSON values need.
std::string utf8(const QString& text) {
    return text.toStdString();
}

// A missing value becomes a JSON null rather than being left out, so the key is always present.
ordered_json optionalText(const std::optional<QString>& text) {
    return text ? ordered_json(utf8(*text)) : ordered_json(nullptr);
}

// Each failure has one row: its message code, its error code, the two display texts and the HTTP
// status.
struct FailureText {
    const char* message;
    const char* errorCode;
    const char* english;
    const char* japanese;
    int status;
};

// ServerError, and any value not listed, falls through to the 500 answer below the switch.
FailureText failureText(PlatformApi::Failure failure) {
    using F = PlatformApi::Failure;
    switch (failure) {
    case F::Unauthenticated:
        return {"UNAUTHENTICATED", "E401", "Your session has expired. Please log in again.",
                "ログインの有効期限が切れました。再度ログインしてください。", 401};
    case F::LoginFailed:
        return {"LOGIN_FAILED", "E4001", "The email address or password is incorrect.",
                "メールアドレスまたはパスワードが正しくありません。", 400};
    case F::ProfileNotRegistered:
        return {"PROFILE_NOT_REGISTERED", "E4002",
                "Please register your profile before you continue.",
                "続行する前にプロフィールを登録してください。", 400};
    case F::PolicyNotApproved:
        return {"POLICY_IS_NOT_APPROVED", "E4031", "Please read and agree to the privacy policy.",
                "プライバシーポリシーを確認し、同意してください。", 403};
    case F::Validation:
        return {"VALIDATION_ERROR", "E4000", "The request was not valid.",
                "入力内容が正しくありません。", 400};
    case F::Forbidden:
        return {"FORBIDDEN", "E4030", "You are not allowed to do this.",
                "この操作は許可されていません。", 403};
    case F::NotFound:
        return {"NOT_FOUND", "E404", "The requested item was not found.",
                "お探しの情報が見つかりませんでした。", 404};
    case F::MethodNotAllowed:
        return {"METHOD_NOT_ALLOWED", "E405", "This request is not supported.",
                "このリクエストには対応していません。", 405};
    case F::Maintenance:
        return {"UNDER_MAINTENANCE", "E503",
                "The service is under maintenance. Please try again later.",
                "ただいまメンテナンス中です。しばらくしてから再度お試しください。", 503};
    case F::ServerError:
        break;
    }
    return {"INTERNAL_SERVER_ERROR", "E500", "A server error occurred. Please try again later.",
            "サーバーエラーが発生しました。しばらくしてから再度お試しください。", 500};
}

PlatformApi::Answer jsonAnswer(int status, const ordered_json& body) {
    return {status, "application/json", body.dump()};
}

// An empty 200: a 204 would carry the "Content-Length: 0" that httplib always adds.
PlatformApi::Answer noContent() {
    // An empty content type and body with status 200.
    return {200, {}, {}};
}

// The request body as a JSON object, or nothing when it is not one.
std::optional<ordered_json> objectBody(const RecordedRequest& request) {
    try {
        ordered_json body = request.json();
        if (body.is_object())
            return body;
    } catch (const ordered_json::exception&) {
    }
    return std::nullopt;
}

// A missing key counts as acceptable, so this is only used for optional fields.
bool isTextOrNull(const ordered_json& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() || it->is_null() || it->is_string();
}

// The value must already be known to be null or a string, as isTextOrNull and isNonEmptyText
// check, because get<std::string> throws on other types.
std::optional<QString> textOrNull(const ordered_json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool isNonEmptyText(const ordered_json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() && !it->get<std::string>().empty();
}

// Accepts integers from 0 to 1000000 inclusive, so a later get<int> cannot overflow.
bool isCount(const ordered_json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_number_integer() && it->get<qint64>() >= 0 &&
           it->get<qint64>() <= 1000000;
}

// "2001-04-09" (what the launcher sends) or "2001-04-09 00:00:00".
std::optional<QString> validBirthday(const QString& text) {
    const QString date = text.left(10);
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        return std::nullopt;
    if (text.size() > 10 &&
        !QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        return std::nullopt;
    return text;
}

// toInt would accept a leading '+', so that is rejected separately, as are negative numbers. "007"
// is accepted as 7.
std::optional<int> parseId(const QString& text) {
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id < 0 || text.startsWith(u'+'))
        return std::nullopt;
    return id;
}
} // namespace

// The result of matching a path: which handler it goes to, the methods it allows, and the values
// taken from the path.
struct PlatformApi::Route {
    enum Kind {
        Unknown,
        Login,
        ErrorLog,
        Me,
        FacilityUsers,
        SwitchUser,
        PolicyApprovals,
        Facility,
        GameSearch,
        Favorite,
        BodyParts,
        Moves,
        Sensors,
        Informations,
        ReadInformation,
        LatestRelease,
        AppLog,
    };
    Kind kind = Unknown;
    QStringList methods; // the methods the path answers to
    // The number from the path's "*" segment for routes that carry an id, and 0 for all others.
    int id = 0;
    // Only AppLog fills this, with the log type from the path.
    QString name;

    static Route make(Kind kind, QStringList methods, int id = 0, QString name = {}) {
        Route route;
        route.kind = kind;
        route.methods = std::move(methods);
        route.id = id;
        route.name = std::move(name);
        return route;
    }

    static Route match(const QString& path) {
        // The error log path is compared whole before the split, because the pattern table below
        // does not cover it.
        if (path == errorLogPath)
            return make(ErrorLog, {QStringLiteral("POST")});
        const QStringList parts = path.split(u'/');
        // A path starts with "/", so the first part is empty.
        if (parts.size() < 3 || !parts[0].isEmpty() || parts[1] != u"v1")
            return {};
        const QStringList rest = parts.mid(2);
        const QString get = QStringLiteral("GET");
        const QString put = QStringLiteral("PUT");
        const QString post = QStringLiteral("POST");
        // "*" matches any single segment, and the number of segments must be exactly equal. A
        // trailing slash adds an empty segment, so "/v1/login/" does not match.
        auto is = [&](std::initializer_list<const char16_t*> pattern) {
            if (rest.size() != qsizetype(pattern.size()))
                return false;
            qsizetype i = 0;
            for (const char16_t* piece : pattern) {
                if (QStringView(piece) != u"*" && rest[i] != QStringView(piece))
                    return false;
                ++i;
            }
            return true;
        };
        // An id that does not parse makes the route Unknown, so the answer is 404 rather than a
        // validation error.
        auto withId = [&](Kind kind, QStringList methods, const QString& text) -> Route {
            const auto id = parseId(text);
            if (!id)
                return {};
            return make(kind, std::move(methods), *id);
        };
        if (is({u"login"}))
            return make(Login, {post});
        if (is({u"users", u"me"}))
            return make(Me, {get, put});
        if (is({u"users", u"me", u"facility-users"}))
            return make(FacilityUsers, {get});
        if (is({u"users", u"policy-approvals"}))
            return make(PolicyApprovals, {put});
        // The fixed "users/me" patterns are tested first. "users/me/switch" reaches this one,
        // fails parseId("me"), and ends up as 404.
        if (is({u"users", u"*", u"switch"}))
            return withId(SwitchUser, {post}, rest[1]);
        if (is({u"users", u"me", u"games", u"*", u"favorite"}))
            return withId(Favorite, {put}, rest[3]);
        if (is({u"facilities", u"*"}))
            return withId(Facility, {put}, rest[1]);
        if (is({u"games", u"search"}))
            return make(GameSearch, {get});
        if (is({u"body-parts"}))
            return make(BodyParts, {get});
        if (is({u"moves"}))
            return make(Moves, {get});
        if (is({u"sensors"}))
            return make(Sensors, {get});
        if (is({u"informations"}))
            return make(Informations, {get});
        if (is({u"informations", u"*", u"read"}))
            return withId(ReadInformation, {put}, rest[1]);
        if (is({u"platform-infos", u"latest"}))
            return make(LatestRelease, {get});
        // The log type is not checked here. saveAppLog answers 404 for any type it does not serve.
        if (is({u"app-logs", u"*"}))
            return make(AppLog, {post}, 0, rest[1]);
        return {};
    }
};

PlatformApi::PlatformApi(SeedData seed)
    : seed_(std::move(seed)), facilityUser_(seed_.facilityUser), facility_(seed_.facility),
      players_(seed_.players) {
    // The facility account is put in front of the players so it gets the same favourites and
    // read-notice sets. Each account starts with the notices the seed marks as read.
    QList<SeedData::User> accounts = players_;
    accounts.prepend(facilityUser_);
    for (const SeedData::User& user : accounts) {
        favorites_.insert(user.id, user.favoriteGameIds);
        QSet<int>& read = readNotices_[user.id];
        for (const SeedData::Notice& notice : seed_.notices) {
            if (notice.read)
                read.insert(notice.id);
        }
    }
    for (const SeedData::Game& game : seed_.games)
        versions_.insert(game.id, {ReleaseVersion::parse(game.version)->text()});
}

// The detail is added in parentheses, as in "The request was not valid. (full_name is required)".
// Only a language header that is exactly "ja" gives the Japanese text.
PlatformApi::Answer PlatformApi::failure(Failure failure, const QByteArray& language,
                                         const QString& detail) {
    const FailureText text = failureText(failure);
    QString display = QString::fromUtf8(language == "ja" ? text.japanese : text.english);
    if (!detail.isEmpty())
        display += QStringLiteral(" (") + detail + u')';
    ordered_json body;
    body["message"] = text.message;
    body["error_code"] = text.errorCode;
    body["display_message"] = utf8(display);
    return jsonAnswer(text.status, body);
}

// Throws std::invalid_argument for an id with no account, so every token belongs to an existing
// account.
QString PlatformApi::issueToken(int userId) {
    if (!account(userId))
        throw std::invalid_argument("no account with id " + std::to_string(userId));
    QString token;
    do {
        token.clear();
        // Three 64-bit random values, each written in hex and padded to 16 digits, make a
        // 48-character token. A new one is drawn if it collides with an existing token.
        for (int i = 0; i < 3; ++i)
            token += QString::number(QRandomGenerator::system()->generate64(), 16)
                         .rightJustified(16, u'0');
    } while (tokens_.contains(token));
    tokens_.insert(token, userId);
    if (!tokenFile_.isEmpty()) {
        QFile file(tokenFile_);
        // If the file cannot be opened, the token still works in memory but will not be restored
        // after a restart.
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(token.toLatin1() + ' ' + QByteArray::number(userId) + '\n');
    }
    return token;
}

// ReadWrite creates the file when it does not exist. The permissions are narrowed to the owner
// because the file holds live tokens.
void PlatformApi::keepTokensIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text))
        throw std::runtime_error("cannot open the token file " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    while (!file.atEnd()) {
        // Each line is expected to read "token userId". Lines with another number of fields, an
        // empty token or an unknown account are skipped.
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        bool ok = false;
        const int userId = fields.size() == 2 ? fields[1].toInt(&ok) : 0;
        if (ok && !fields[0].isEmpty() && account(userId))
            tokens_.insert(QString::fromLatin1(fields[0]), userId);
    }
    // The path is set only after loading, so the tokens just read are not appended to the file
    // again by issueToken.
    tokenFile_ = path;
}

void PlatformApi::forgetTokens() {
    tokens_.clear();
    if (!tokenFile_.isEmpty())
        QFile(tokenFile_).resize(0);
}

void PlatformApi::setBaseUrl(const QString& baseUrl) {
    baseUrl_ = baseUrl;
    // Both caches hold absolute URLs built from the base URL, so they must be rebuilt.
    gameTexts_.clear();
    itemTexts_.clear();
}

void PlatformApi::setScenario(const DevScenario& scenario) {
    // The old game count is saved before scenario_ is replaced, because both the cleanup and the
    // favourite filter below need it.
    const int before = scenario_.generatedGames;
    // Moves are generated again only when their count changes.
    if (scenario.generatedMoves != scenario_.generatedMoves)
        generatedMoves_ = GeneratedCatalogue::moves(scenario.generatedMoves);
    scenario_ = scenario;
    // When the game count is unchanged, the generated games, their versions and the cached game
    // texts are all kept.
    if (scenario.generatedGames == before)
        return;
    // Ids of the old catalogue may come back as other games.
    for (int id = GeneratedCatalogue::firstId; GeneratedCatalogue::contains(id, before); ++id) {
        if (!seed_.game(id))
            versions_.remove(id);
    }
    generated_ = GeneratedCatalogue::games(seed_, scenario.generatedGames);
    gameTexts_.clear();
    for (QList<int>& favorites : favorites_) {
        // Removes favourites that pointed at old generated games, then adds each new generated
        // game that starts as a favourite. The contains check keeps a game from being listed
        // twice.
        favorites.removeIf([this, before](int id) {
            return GeneratedCatalogue::contains(id, before) && !seed_.game(id);
        });
        for (const SeedData::Game& game : generated_) {
            if (GeneratedCatalogue::startsAsFavorite(game.id - GeneratedCatalogue::firstId) &&
                !favorites.contains(game.id))
                favorites.append(game.id);
        }
    }
}

const QList<SeedData::Game>& PlatformApi::catalogue() const {
    // When the count is above 0, the generated catalogue replaces the seed games entirely rather
    // than being added to them.
    return scenario_.generatedGames > 0 ? generated_ : seed_.games;
}

const SeedData::Game* PlatformApi::game(int id) const {
    // A generated id is found by its position: GeneratedCatalogue::firstId maps to index 0. Any
    // other id is looked up among the seed games.
    if (GeneratedCatalogue::contains(id, int(generated_.size())))
        return &generated_[id - GeneratedCatalogue::firstId];
    return seed_.game(id);
}

const QList<SeedData::Move>& PlatformApi::moves() const {
    return scenario_.generatedMoves > 0 ? generatedMoves_ : seed_.moves;
}

const SeedData::Move* PlatformApi::move(int id) const {
    if (GeneratedCatalogue::contains(id, int(generatedMoves_.size())))
        return &generatedMoves_[id - GeneratedCatalogue::firstId];
    return seed_.move(id);
}

// The list in versions_ wins when there is one. Otherwise a known game has just its first version,
// and an unknown id gives an empty list.
QStringList PlatformApi::versions(int gameId) const {
    if (const auto it = versions_.constFind(gameId); it != versions_.constEnd())
        return *it;
    // A generated game keeps its first version until it is bumped.
    if (const SeedData::Game* known = game(gameId))
        return {ReleaseVersion::parse(known->version)->text()};
    return {};
}

QString PlatformApi::bumpVersion(int gameId) {
    // The first bump copies the game's current list into versions_, so the new version is added
    // after the first one.
    if (!versions_.contains(gameId) && game(gameId))
        versions_.insert(gameId, versions(gameId));
    auto it = versions_.find(gameId);
    // An unknown game id throws std::out_of_range and adds nothing.
    if (it == versions_.end())
        throw std::out_of_range("no game with id " + std::to_string(gameId));
    const QString next = ReleaseVersion::parse(it->last())->nextPatch().text();
    it->append(next);
    return next;
}

QString PlatformApi::packageUrl(int gameId, const QString& version) const {
    // The path handed to url(): game 12 at version 1.0.1 gives "/packages/12/1.0.1.zip".
    return url(QStringLiteral("/packages/%1/%2.zip").arg(gameId).arg(version));
}

QString PlatformApi::releaseFileName(const QString& version) {
    return QStringLiteral("TovalinBase-%1.zip").arg(version);
}

QString PlatformApi::releaseUrl() const {
    // Gives an empty string when the seed offers no release.
    if (!seed_.release)
        return {};
    return url(QStringLiteral("/releases/%1/").arg(seed_.release->id) +
               releaseFileName(ReleaseVersion::parse(seed_.release->version)->text()));
}

// Returns a pointer into facilityUser_ or players_, or nullptr when no account has that id.
SeedData::User* PlatformApi::account(int userId) {
    if (userId == facilityUser_.id)
        return &facilityUser_;
    for (SeedData::User& player : players_) {
        if (player.id == userId)
            return &player;
    }
    return nullptr;
}

const SeedData::User* PlatformApi::account(int userId) const {
    return const_cast<PlatformApi*>(this)->account(userId);
}

PlatformApi::Answer PlatformApi::handle(const RecordedRequest& request) {
    // The language is stored on the object so that every failure built while handling this request
    // uses it.
    language_ = request.header("X-DASHBOARD-LANGUAGE");
    const Route route = Route::match(request.path);
    // The order of checks decides the answer: an unknown path gives 404, then a wrong method gives
    // 405, and only after that is a token required.
    if (route.kind == Route::Unknown)
        return failure(Failure::NotFound, language_);
    if (!route.methods.contains(request.method))
        return failure(Failure::MethodNotAllowed, language_);
    if (route.kind == Route::Login)
        return login(request);
    if (route.kind == Route::ErrorLog)
        return saveErrorLog(request);

    const QByteArray authorization = request.header("Authorization");
    const QByteArray bearer = "Bearer ";
    // The prefix check is case-sensitive, and mid(7) skips the seven characters of "Bearer ".
    const auto caller = authorization.startsWith(bearer)
                            ? tokens_.constFind(QString::fromLatin1(authorization.mid(7)))
                            : tokens_.constEnd();
    if (caller == tokens_.constEnd())
        return failure(Failure::Unauthenticated, language_);

    // `me` answers in both gates: the policy screen needs the user, the profile form its data.
    const bool isMe = route.kind == Route::Me && request.method == u"GET";
    const bool exempt =
        isMe || route.kind == Route::PolicyApprovals || route.kind == Route::LatestRelease;
    // The policy gate is checked first, so when both scenario flags are set, the policy answer is
    // the one given.
    if (scenario_.policyNotApproved && !exempt)
        return failure(Failure::PolicyNotApproved, language_);
    // GET on body parts counts as saving a profile so that the profile form can list them while
    // the profile gate is active.
    const bool savesProfile =
        route.kind == Route::Me || route.kind == Route::Facility || route.kind == Route::BodyParts;
    if (scenario_.profileNotRegistered && !exempt && !savesProfile)
        return failure(Failure::ProfileNotRegistered, language_);
    return dispatch(route, request, *caller);
}

PlatformApi::Answer PlatformApi::dispatch(const Route& route, const RecordedRequest& request,
                                          int callerId) {
    switch (route.kind) {
    case Route::Me:
        if (request.method == u"PUT")
            return updateProfile(request, callerId);
        return jsonAnswer(200, userJson(callerId));
    case Route::FacilityUsers: {
        ordered_json list = ordered_json::array();
        // A player calling this gets an empty list rather than 403.
        if (isFacilityAccount(callerId)) {
            for (const SeedData::User& player : players_)
                list.push_back(userJson(player.id));
        }
        return jsonAnswer(200, list);
    }
    case Route::SwitchUser:
        return switchUser(callerId, route.id);
    case Route::PolicyApprovals:
        // scenario_ is shared by every caller, so one approval lifts the gate for all of them.
        scenario_.policyNotApproved = false;
        return noContent();
    case Route::Facility:
        return updateFacility(request, callerId, route.id);
    case Route::GameSearch:
        return searchGames(request, callerId);
    case Route::Favorite:
        return setFavorite(request, callerId, route.id);
    case Route::BodyParts: {
        ordered_json list = ordered_json::array();
        for (const SeedData::BodyPart& part : seed_.bodyParts)
            list.push_back(bodyPartJson(part));
        return jsonAnswer(200, list);
    }
    case Route::Moves: {
        ordered_json list = ordered_json::array();
        for (const SeedData::Move& move : moves())
            list.push_back(moveJson(move));
        return jsonAnswer(200, list);
    }
    case Route::Sensors: {
        ordered_json list = ordered_json::array();
        for (const SeedData::Sensor& sensor : seed_.sensors)
            list.push_back(sensorJson(sensor));
        return jsonAnswer(200, list);
    }
    case Route::Informations: {
        ordered_json list = ordered_json::array();
        for (const SeedData::Notice& notice : seed_.notices)
            list.push_back(noticeJson(notice, callerId));
        return jsonAnswer(200, list);
    }
    case Route::ReadInformation: {
        bool known = false;
        // Only ids of seed notices can be marked as read. Any other id gives 404.
        for (const SeedData::Notice& notice : seed_.notices)
            known = known || notice.id == route.id;
        if (!known)
            return failure(Failure::NotFound, language_);
        readNotices_[callerId].insert(route.id);
        return noContent();
    }
    case Route::LatestRelease:
        return latestRelease(request);
    case Route::AppLog:
        return saveAppLog(request, route.name);
    // handle answers these kinds itself before dispatch, so reaching this point gives 404.
    case Route::Login:
    case Route::ErrorLog:
    case Route::Unknown:
        break;
    }
    return failure(Failure::NotFound, language_);
}

PlatformApi::Answer PlatformApi::login(const RecordedRequest& request) {
    const auto body = objectBody(request);
    if (!body || !isNonEmptyText(*body, "email") || !isNonEmptyText(*body, "password"))
        return failure(Failure::Validation, language_,
                       QStringLiteral("email and password are required"));
    const QString email = QString::fromStdString((*body)["email"].get<std::string>());
    const QString password = QString::fromStdString((*body)["password"].get<std::string>());
    // Only the facility account can log in. The email is compared without case and the password
    // exactly. Each login issues a new token, and earlier tokens stay valid.
    if (email.compare(facilityUser_.email, Qt::CaseInsensitive) != 0 ||
        password != seed_.facilityPassword)
        return failure(Failure::LoginFailed, language_);
    ordered_json answer;
    answer["token"] = utf8(issueToken(facilityUser_.id));
    return jsonAnswer(200, answer);
}

PlatformApi::Answer PlatformApi::saveErrorLog(const RecordedRequest& request) {
    const auto body = objectBody(request);
    // The level must be non-empty text, while the message only needs to be a string. A valid entry
    // is accepted and then discarded.
    if (!body || !isNonEmptyText(*body, "level") || !body->contains("message") ||
        !(*body)["message"].is_string())
        return failure(Failure::Validation, language_,
                       QStringLiteral("level and message are required"));
    return noContent();
}

PlatformApi::Answer PlatformApi::searchGames(const RecordedRequest& request, int callerId) {
    QList<int> sensorIds;
    QList<int> moveIds;
    QList<int> bodyPartIds;
    bool onlyFavorite = false;
    // Repeated keys add up, empty values are skipped, unknown keys are ignored, and the last valid
    // only_favorite wins.
    for (const auto& [key, value] : request.query) {
        QList<int>* list = key == u"sensor_ids[]"      ? &sensorIds
                           : key == u"move_ids[]"      ? &moveIds
                           : key == u"body_part_ids[]" ? &bodyPartIds
                                                       : nullptr;
        if (list) {
            if (value.isEmpty())
                continue;
            const auto id = parseId(value);
            if (!id)
                return failure(Failure::Validation, language_,
                               key + QStringLiteral(" must hold integers"));
            list->append(*id);
        } else if (key == u"only_favorite") {
            if (value == u"true" || value == u"1")
                onlyFavorite = true;
            else if (value == u"false" || value == u"0")
                onlyFavorite = false;
            else
                return failure(Failure::Validation, language_,
                               QStringLiteral("only_favorite must be true or false"));
        }
    }
    // Within one kind, a game passes if it has any of the selected ids. Across kinds, it must pass
    // every filter. For example, sensors 1 and 2 with move 5 need sensor 1 or 2 and also move 5.
    auto passes = [](const QList<int>& selected, const QList<int>& own) {
        if (selected.isEmpty())
            return true;
        for (int id : own) {
            if (selected.contains(id))
                return true;
        }
        return false;
    };
    const QList<int>& favoriteList = favorites_[callerId];
    // A set gives fast membership tests while the whole catalogue is scanned.
    const QSet<int> favorites(favoriteList.begin(), favoriteList.end());
    std::string list = "[";
    for (const SeedData::Game& game : catalogue()) {
        if (!passes(sensorIds, game.sensorIds) || !passes(moveIds, game.moveIds) ||
            !passes(bodyPartIds, game.bodyPartIds))
            continue;
        const bool favorite = favorites.contains(game.id);
        if (onlyFavorite && !favorite)
            continue;
        if (list.size() > 1)
            list += ',';
        list += gameText(game, favorite);
    }
    list += ']';
    // The list is joined as text from cached fragments and sent without being parsed again.
    return {200, "application/json", std::move(list)};
}

PlatformApi::Answer PlatformApi::setFavorite(const RecordedRequest& request, int callerId,
                                             int gameId) {
    if (!game(gameId))
        return failure(Failure::NotFound, language_);
    const auto body = objectBody(request);
    if (!body || !body->contains("hidden") || !(*body)["hidden"].is_boolean())
        return failure(Failure::Validation, language_,
                       QStringLiteral("hidden must be true or false"));
    QList<int>& favorites = favorites_[callerId];
    // The id is removed first so it is never listed twice. hidden false then adds it back at the
    // end, and hidden true leaves it removed.
    favorites.removeAll(gameId);
    if (!(*body)["hidden"].get<bool>())
        favorites.append(gameId);
    return noContent();
}

PlatformApi::Answer PlatformApi::updateProfile(const RecordedRequest& request, int callerId) {
    const auto body = objectBody(request);
    if (!body)
        return failure(Failure::Validation, language_, QStringLiteral("a JSON object is needed"));
    if (!isNonEmptyText(*body, "full_name"))
        return failure(Failure::Validation, language_, QStringLiteral("full_name is required"));
    // Every check runs before anything is written, so a rejected request leaves the profile as it
    // was.
    for (const char* key : {"full_name_kana", "country", "birthday", "disease_name"}) {
        if (!isTextOrNull(*body, key))
            return failure(Failure::Validation, language_,
                           QString::fromLatin1(key) + QStringLiteral(" must be text or null"));
    }
    const std::optional<QString> country = textOrNull(*body, "country");
    // The only country accepted is "japan". A missing value or null clears the field.
    if (country && *country != u"japan")
        return failure(Failure::Validation, language_, QStringLiteral("unknown country"));
    std::optional<QString> birthday = textOrNull(*body, "birthday");
    if (birthday && !validBirthday(*birthday))
        return failure(Failure::Validation, language_,
                       QStringLiteral("birthday must be yyyy-MM-dd"));
    std::optional<bool> isEpilepsy;
    if (auto it = body->find("is_epilepsy"); it != body->end() && !it->is_null()) {
        if (!it->is_boolean())
            return failure(Failure::Validation, language_,
                           QStringLiteral("is_epilepsy must be true or false"));
        isEpilepsy = it->get<bool>();
    }
    std::optional<int> desiredPart;
    if (auto it = body->find("desired_part"); it != body->end() && !it->is_null()) {
        if (!it->is_number_integer() || !seed_.bodyPart(it->get<int>()))
            return failure(Failure::Validation, language_,
                           QStringLiteral("desired_part must be a body part id"));
        desiredPart = it->get<int>();
    }
    // The caller comes from a token, and tokens are only kept for existing accounts, so user is
    // not null.
    SeedData::User* user = account(callerId);
    // The whole profile is replaced: a key left out of the request becomes null.
    user->fullName = textOrNull(*body, "full_name");
    user->fullNameKana = textOrNull(*body, "full_name_kana");
    user->country = country;
    user->birthday = birthday;
    user->isEpilepsy = isEpilepsy;
    user->diseaseName = textOrNull(*body, "disease_name");
    user->desiredBodyPartId = desiredPart;
    scenario_.profileNotRegistered = false;
    return noContent();
}

PlatformApi::Answer PlatformApi::updateFacility(const RecordedRequest& request, int callerId,
                                                int facilityId) {
    // An unknown facility gives 404 before the caller's right to change it is checked.
    if (facilityId != facility_.id)
        return failure(Failure::NotFound, language_);
    if (!isFacilityAccount(callerId))
        return failure(Failure::Forbidden, language_);
    const auto body = objectBody(request);
    if (!body)
        return failure(Failure::Validation, language_, QStringLiteral("a JSON object is needed"));
    for (const char* key : {"name", "organization", "website", "phone_number"}) {
        if (!isNonEmptyText(*body, key))
            return failure(Failure::Validation, language_,
                           QString::fromLatin1(key) + QStringLiteral(" is required"));
    }
    for (const char* key : {"num_of_therapist", "user_capacity"}) {
        if (!isCount(*body, key))
            return failure(Failure::Validation, language_,
                           QString::fromLatin1(key) + QStringLiteral(" must be a whole number"));
    }
    QList<int> formats;
    const auto it = body->find("service_formats");
    if (it == body->end() || !it->is_array())
        return failure(Failure::Validation, language_,
                       QStringLiteral("service_formats must be a list"));
    // Each element must be an integer from 1 to 9. An empty list and duplicate values are both
    // accepted.
    for (const ordered_json& element : *it) {
        if (!element.is_number_integer() || element.get<int>() < 1 || element.get<int>() > 9)
            return failure(Failure::Validation, language_,
                           QStringLiteral("service_formats holds numbers 1 to 9"));
        formats.append(element.get<int>());
    }
    facility_.name = QString::fromStdString((*body)["name"].get<std::string>());
    facility_.organization = QString::fromStdString((*body)["organization"].get<std::string>());
    facility_.serviceFormats = formats;
    facility_.numOfTherapist = (*body)["num_of_therapist"].get<int>();
    facility_.userCapacity = (*body)["user_capacity"].get<int>();
    facility_.website = QString::fromStdString((*body)["website"].get<std::string>());
    facility_.phoneNumber = QString::fromStdString((*body)["phone_number"].get<std::string>());
    scenario_.profileNotRegistered = false;
    return noContent();
}

PlatformApi::Answer PlatformApi::switchUser(int callerId, int playerId) {
    // Only the facility account may switch, and only to a player. The new token is for the player,
    // and the facility's own token stays valid.
    if (!isFacilityAccount(callerId))
        return failure(Failure::Forbidden, language_);
    if (!account(playerId) || isFacilityAccount(playerId))
        return failure(Failure::NotFound, language_);
    ordered_json answer;
    answer["token"] = utf8(issueToken(playerId));
    return jsonAnswer(200, answer);
}

PlatformApi::Answer PlatformApi::latestRelease(const RecordedRequest& request) {
    const QStringList values = request.queryValues(QStringLiteral("version"));
    // Only the first "version" value is used. A missing or unparsable value gives 400.
    const auto running = values.isEmpty() ? std::nullopt : ReleaseVersion::parse(values.first());
    if (!running)
        return failure(Failure::Validation, language_,
                       QStringLiteral("version must be a version number"));
    // The release is offered only if it is strictly newer. A client running the same version as
    // the seed's release gets 404.
    if (!seed_.release || !(*ReleaseVersion::parse(seed_.release->version) > *running))
        return failure(Failure::NotFound, language_);
    ordered_json answer;
    answer["id"] = seed_.release->id;
    answer["url"] = utf8(releaseUrl());
    answer["version"] = utf8(ReleaseVersion::parse(seed_.release->version)->text());
    return jsonAnswer(200, answer);
}

PlatformApi::Answer PlatformApi::saveAppLog(const RecordedRequest& request,
                                            const QString& logType) {
    if (logType != u"game_dl_history")
        return failure(Failure::NotFound, language_);
    const auto body = objectBody(request);
    // app_user_id only has to be an integer and is not checked against the accounts. The game id
    // must belong to a known game.
    if (!body || !body->contains("app_user_id") || !(*body)["app_user_id"].is_number_integer() ||
        !body->contains("game_id") || !(*body)["game_id"].is_number_integer())
        return failure(Failure::Validation, language_,
                       QStringLiteral("app_user_id and game_id must be integers"));
    if (!game((*body)["game_id"].get<int>()))
        return failure(Failure::Validation, language_, QStringLiteral("unknown game_id"));
    ordered_json answer;
    // Log ids keep counting up for as long as this object lives.
    answer["id"] = nextAppLogId_++;
    answer["log_type"] = utf8(logType);
    answer["app_user_id"] = (*body)["app_user_id"];
    answer["game_id"] = (*body)["game_id"];
    return jsonAnswer(201, answer);
}

ordered_json PlatformApi::planJson(int planId) const {
    const SeedData::Plan* plan = seed_.plan(planId);
    if (!plan)
        return nullptr;
    ordered_json out;
    out["id"] = plan->id;
    // is_premium is sent as 0 or 1 rather than as a boolean.
    out["is_premium"] = plan->premium ? 1 : 0;
    return out;
}

ordered_json PlatformApi::facilityJson() const {
    ordered_json out;
    out["id"] = facility_.id;
    out["name"] = utf8(facility_.name);
    out["organization"] = utf8(facility_.organization);
    out["service_formats"] = ordered_json::array();
    for (int format : facility_.serviceFormats)
        out["service_formats"].push_back(format);
    out["num_of_therapist"] = facility_.numOfTherapist;
    out["user_capacity"] = facility_.userCapacity;
    out["website"] = optionalText(facility_.website);
    out["phone_number"] = optionalText(facility_.phoneNumber);
    return out;
}

ordered_json PlatformApi::userJson(int userId) const {
    // The account must exist, because the fields are read from it without a check.
    const SeedData::User* user = account(userId);
    const bool facility = isFacilityAccount(userId);
    ordered_json out;
    out["id"] = user->id;
    out["workplace"] = facility ? facilityJson() : ordered_json(nullptr);
    out["name"] = optionalText(user->name);
    out["email"] = utf8(user->email);
    out["full_name"] = optionalText(user->fullName);
    out["full_name_kana"] = optionalText(user->fullNameKana);
    out["country"] = optionalText(user->country);
    out["birthday"] = optionalText(user->birthday);
    out["is_epilepsy"] = user->isEpilepsy ? ordered_json(*user->isEpilepsy) : nullptr;
    out["disease_name"] = optionalText(user->diseaseName);
    const SeedData::BodyPart* desired =
        user->desiredBodyPartId ? seed_.bodyPart(*user->desiredBodyPartId) : nullptr;
    out["desired_body_part"] = desired ? bodyPartJson(*desired) : ordered_json(nullptr);
    std::optional<int> planId = user->planId;
    // With the premium-plan scenario on, the facility account reports the seed's premium plan
    // instead of its own, if the seed has one.
    if (facility && scenario_.premiumPlan && seed_.premiumPlan())
        planId = seed_.premiumPlan()->id;
    out["plan"] = planId ? planJson(*planId) : ordered_json(nullptr);
    return out;
}

ordered_json PlatformApi::bodyPartJson(const SeedData::BodyPart& part) const {
    ordered_json out;
    out["id"] = part.id;
    out["name"] = utf8(part.name);
    out["name_ja"] = utf8(part.nameJa);
    out["icon_url"] =
        part.hasIcon
            ? ordered_json(utf8(url(QStringLiteral("/images/body-parts/%1.png").arg(part.id))))
            : ordered_json(nullptr);
    return out;
}

ordered_json PlatformApi::moveJson(const SeedData::Move& move) const {
    // Builds the URL for icon "a" or "b". An icon the move does not have gives null.
    auto icon = [&](bool present, const char16_t* letter) {
        if (!present)
            return ordered_json(nullptr);
        return ordered_json(utf8(
            url(QStringLiteral("/images/moves/%1/%2.png").arg(move.id).arg(QStringView(letter)))));
    };
    ordered_json out;
    out["id"] = move.id;
    out["name"] = utf8(move.name);
    out["name_ja"] = utf8(move.nameJa);
    out["icon_url_a"] = icon(move.hasIconA, u"a");
    out["icon_url_b"] = icon(move.hasIconB, u"b");
    return out;
}

ordered_json PlatformApi::sensorJson(const SeedData::Sensor& sensor) const {
    ordered_json out;
    out["id"] = sensor.id;
    out["name"] = utf8(sensor.name);
    out["icon_url"] =
        sensor.hasIcon
            ? ordered_json(utf8(url(QStringLiteral("/images/sensors/%1.png").arg(sensor.id))))
            : ordered_json(nullptr);
    return out;
}

std::string PlatformApi::gameText(const SeedData::Game& game, bool favorite) {
    // The cached text is used only while it was built for the game's latest version. A bump makes
    // it be rebuilt.
    const QString version = versions(game.id).last();
    auto it = gameTexts_.find(game.id);
    if (it == gameTexts_.end() || it->version != version)
        it = gameTexts_.insert(game.id, makeGameText(game, version));
    // is_favorite is joined in between the head and the tail, so one cache entry serves both
    // values.
    return it->head + (favorite ? "true" : "false") + it->tail;
}

// Joined from texts rather than built as a JSON value: thousands of games are made at once.
PlatformApi::GameText PlatformApi::makeGameText(const SeedData::Game& game,
                                                const QString& version) {
    // Each value goes through the JSON dump so that its quoting and escaping are correct.
    auto text = [](const QString& value) { return ordered_json(utf8(value)).dump(); };
    // Each list item comes from the itemText cache, so a body part shared by many games is turned
    // into text only once.
    auto list = [this](char kind, const QList<int>& ids) {
        std::string out = "[";
        for (int id : ids) {
            if (out.size() > 1)
                out += ',';
            out += itemText(kind, id);
        }
        return out + ']';
    };
    ordered_json binary;
    binary["game_id"] = game.id;
    binary["version"] = utf8(version);
    binary["binary_url"] = utf8(packageUrl(game.id, version));
    ordered_json staff;
    staff["credit"] = optionalText(game.staffRole.credit);
    staff["graphic"] = optionalText(game.staffRole.graphic);
    staff["program"] = optionalText(game.staffRole.program);
    staff["planning"] = optionalText(game.staffRole.planning);
    staff["sound"] = optionalText(game.staffRole.sound);

    GameText out;
    out.version = version;
    out.head =
        "{\"id\":" + std::to_string(game.id) + ",\"name\":" + text(game.name) + ",\"is_favorite\":";
    out.tail =
        ",\"icon_url\":" + text(url(QStringLiteral("/images/games/%1/icon.png").arg(game.id))) +
        ",\"logo_url\":" +
        (game.hasLogo ? text(url(QStringLiteral("/images/games/%1/logo.png").arg(game.id)))
                      : std::string("null")) +
        ",\"text\":" + text(game.text) + ",\"latest_binary\":" + binary.dump() +
        ",\"body_parts\":" + list('b', game.bodyPartIds) + ",\"moves\":" + list('m', game.moveIds) +
        ",\"sensors\":" + list('s', game.sensorIds) + ",\"plans\":" + list('p', game.planIds) +
        ",\"staff_role\":" + staff.dump() + '}';
    return out;
}

const std::string& PlatformApi::itemText(char kind, int id) {
    auto it = itemTexts_.find({kind, id});
    if (it != itemTexts_.end())
        return it->second;
    ordered_json item;
    // 'b', 'm' and 's' pick a body part, a move or a sensor, and any other letter a plan.
    switch (kind) {
    case 'b':
        item = bodyPartJson(*seed_.bodyPart(id));
        break;
    case 'm':
        item = moveJson(*seed_.move(id));
        break;
    case 's':
        item = sensorJson(*seed_.sensor(id));
        break;
    default:
        item = planJson(id);
    }
    // emplace returns an iterator into the map, and the reference to its text stays valid when
    // later entries are inserted.
    return itemTexts_.emplace(std::pair{kind, id}, item.dump()).first->second;
}

ordered_json PlatformApi::noticeJson(const SeedData::Notice& notice, int callerId) const {
    ordered_json out;
    out["id"] = notice.id;
    out["title"] = utf8(notice.title);
    out["text"] = utf8(notice.text);
    out["is_important"] = notice.important ? 1 : 0;
    // value gives an empty set for a caller with no entry, so every notice then reads as unread.
    out["is_read"] = readNotices_.value(callerId).contains(notice.id);
    return out;
}
