#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

#include <memory>

class ApiClient;

// The account endpoints: login, the current user, its players, profile, switching, policy.
class UserService {
public:
    static std::shared_ptr<UserService> create(std::shared_ptr<ApiClient> client);

    // POST /v1/login with {"email", "password"}.
    QCoro::Task<ApiResponse> login(Json body) const;
    QCoro::Task<ApiResponse> me() const;
    QCoro::Task<ApiResponse> facilityUsers() const;
    // PUT /v1/users/me with the player profile body.
    QCoro::Task<ApiResponse> updateProfile(Json body) const;
    QCoro::Task<ApiResponse> switchUser(qint64 userId) const;
    QCoro::Task<ApiResponse> approvePolicy() const;

private:
    explicit UserService(std::shared_ptr<ApiClient> client);

    std::shared_ptr<ApiClient> client_;
};
