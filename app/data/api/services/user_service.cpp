/*
 * Turns each account request into one ApiClient::send call built from an HTTP method and a path
 * under /v1. Only login and updateProfile pass a JSON body. Each returns the client's task as it
 * is, and the service keeps no state besides the shared client.
 */
#include "data/api/services/user_service.h"

#include "data/api/api_client.h"

UserService::UserService(std::shared_ptr<ApiClient> client) : client_(std::move(client)) {}

std::shared_ptr<UserService> UserService::create(std::shared_ptr<ApiClient> client) {
    // The constructor is private, so std::make_shared cannot reach it and create is the only way
    // to build one.
    return std::shared_ptr<UserService>(new UserService(std::move(client)));
}

QCoro::Task<ApiResponse> UserService::login(Json body) const {
    return client_->send({"POST", QStringLiteral("/v1/login"), std::nullopt, std::move(body), {}});
}

QCoro::Task<ApiResponse> UserService::me() const {
    return client_->send({"GET", QStringLiteral("/v1/users/me"), std::nullopt, std::nullopt, {}});
}

QCoro::Task<ApiResponse> UserService::facilityUsers() const {
    return client_->send(
        {"GET", QStringLiteral("/v1/users/me/facility-users"), std::nullopt, std::nullopt, {}});
}

QCoro::Task<ApiResponse> UserService::updateProfile(Json body) const {
    return client_->send(
        {"PUT", QStringLiteral("/v1/users/me"), std::nullopt, std::move(body), {}});
}

QCoro::Task<ApiResponse> UserService::switchUser(qint64 userId) const {
    // The id is written in decimal into the path: 42 gives "/v1/users/42/switch".
    return client_->send({"POST",
                          u"/v1/users/" + QString::number(userId) + u"/switch",
                          std::nullopt,
                          std::nullopt,
                          {}});
}

QCoro::Task<ApiResponse> UserService::approvePolicy() const {
    return client_->send(
        {"PUT", QStringLiteral("/v1/users/policy-approvals"), std::nullopt, std::nullopt, {}});
}
