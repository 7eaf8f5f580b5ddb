/*
 * Forwards player account calls to UserService. login and switchUser read an Auth from the answer,
 * me reads a User, and facilityUsers reads a User list. updateProfile sends the body built by
 * profileBody.
 */
#include "data/repository/user_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "data/repository/response_reader.h"

namespace {
Json text(const QString& value) {
    return value.toStdString();
}

// Null for an absent value, otherwise the converted value, so each optional profile field keeps
// its key with null instead of being dropped.
template <typename T, typename Convert>
Json orNull(const std::optional<T>& value, Convert convert) {
    return value ? convert(*value) : Json(nullptr);
}
} // namespace

UserRepositoryImpl::UserRepositoryImpl()
    : UserRepositoryImpl(UserService::create(ApiClientCreator::create())) {}

UserRepositoryImpl::UserRepositoryImpl(std::shared_ptr<UserService> service)
    : service_(std::move(service)) {}

Json UserRepositoryImpl::profileBody(const QString& fullName, const UserProfileOptions& options) {
    Json body = Json::object();
    body["full_name"] = text(fullName);
    body["full_name_kana"] = orNull(options.fullNameKana, text);
    body["country"] = orNull(options.country,
                             [](Country country) { return text(CountryExt::wireValue(country)); });
    // The date as the value itself holds it: converting to local time could move it a day.
    body["birthday"] = orNull(options.birthday, [](const QDateTime& birthday) {
        // Only the date part, in the value's own time spec, formatted as yyyy-MM-dd with no time.
        return text(birthday.date().toString(QStringLiteral("yyyy-MM-dd")));
    });
    // Unlike the other optional fields, an absent isEpilepsy is sent as false, not null.
    body["is_epilepsy"] = options.isEpilepsy.value_or(false);
    body["disease_name"] = orNull(options.diseaseName, text);
    // An absent desiredPart is null; an id is sent as a JSON number.
    body["desired_part"] = orNull(options.desiredPart, [](qint64 id) { return Json(id); });
    return body;
}

QCoro::Task<AuthPtr> UserRepositoryImpl::login(QString email, QString password) {
    Json body = Json::object();
    body["email"] = text(email);
    body["password"] = text(password);
    // Email and password go as UTF-8 text in the body, and the answer body is read as an Auth.
    const ApiResponse response = co_await service_->login(std::move(body));
    co_return Auth::fromJson(response.body());
}

QCoro::Task<UserPtr> UserRepositoryImpl::me() {
    const ApiResponse response = co_await service_->me();
    co_return User::fromJson(response.body());
}

QCoro::Task<QList<UserPtr>> UserRepositoryImpl::facilityUsers() {
    const ApiResponse response = co_await service_->facilityUsers();
    co_return ResponseReader::list(response, "User", &User::fromJson);
}

QCoro::Task<void> UserRepositoryImpl::updateProfile(QString fullName, UserProfileOptions options) {
    co_await service_->updateProfile(profileBody(fullName, options));
}

QCoro::Task<AuthPtr> UserRepositoryImpl::switchUser(qint64 userId) {
    const ApiResponse response = co_await service_->switchUser(userId);
    co_return Auth::fromJson(response.body());
}

QCoro::Task<void> UserRepositoryImpl::approvePolicy() {
    co_await service_->approvePolicy();
}
