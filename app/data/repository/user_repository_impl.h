#pragma once

#include "data/api/services/user_service.h"
#include "domain/repository/user_repository.h"

class UserRepositoryImpl : public UserRepository {
public:
    // On a new client from ApiClientCreator::create().
    UserRepositoryImpl();
    explicit UserRepositoryImpl(std::shared_ptr<UserService> service);

    QCoro::Task<AuthPtr> login(QString email, QString password) override;
    QCoro::Task<UserPtr> me() override;
    QCoro::Task<QList<UserPtr>> facilityUsers() override;
    QCoro::Task<void> updateProfile(QString fullName, UserProfileOptions options = {}) override;
    QCoro::Task<AuthPtr> switchUser(qint64 userId) override;
    QCoro::Task<void> approvePolicy() override;

    // The player profile body: every key always present, absent values as null.
    static Json profileBody(const QString& fullName, const UserProfileOptions& options);

private:
    std::shared_ptr<UserService> service_;
};
