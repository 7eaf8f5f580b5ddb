/*
 * Holds the AppLogService that every call goes through; a caller may inject one, or the default
 * constructor builds it.
 */
#pragma once

#include "data/api/services/app_log_service.h"
#include "domain/repository/app_log_repository.h"

class AppLogRepositoryImpl : public AppLogRepository {
public:
    // On a new client from ApiClientCreator::create().
    AppLogRepositoryImpl();
    explicit AppLogRepositoryImpl(std::shared_ptr<AppLogService> service);

    void saveGameDlHistory(qint64 userId, qint64 gameId) override;

private:
    std::shared_ptr<AppLogService> service_;
};
