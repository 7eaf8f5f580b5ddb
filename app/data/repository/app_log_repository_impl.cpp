/*
 * Records game downloads through the app log service; the default constructor builds that service
 * on a fresh API client.
 */
#include "data/repository/app_log_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "support/async.h"

AppLogRepositoryImpl::AppLogRepositoryImpl()
    : AppLogRepositoryImpl(AppLogService::create(ApiClientCreator::create())) {}

AppLogRepositoryImpl::AppLogRepositoryImpl(std::shared_ptr<AppLogService> service)
    : service_(std::move(service)) {}

// Started detached, so the caller returns without waiting for the service's answer.
void AppLogRepositoryImpl::saveGameDlHistory(qint64 userId, qint64 gameId) {
    Json body = Json::object();
    body["app_user_id"] = userId;
    body["game_id"] = gameId;
    Async::startDetached(service_->save(QStringLiteral("game_dl_history"), std::move(body)));
}
