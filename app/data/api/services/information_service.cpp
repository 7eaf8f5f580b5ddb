/*
 * Lists the platform's notices and marks one of them as read, both through the shared client.
 */
#include "data/api/services/information_service.h"

#include "data/api/api_client.h"

InformationService::InformationService(std::shared_ptr<ApiClient> client)
    : client_(std::move(client)) {}

std::shared_ptr<InformationService> InformationService::create(std::shared_ptr<ApiClient> client) {
    return std::shared_ptr<InformationService>(new InformationService(std::move(client)));
}

QCoro::Task<ApiResponse> InformationService::list() const {
    return client_->send(
        {"GET", QStringLiteral("/v1/informations"), std::nullopt, std::nullopt, {}});
}

// Marking a notice read is a PUT with neither query nor body; only the id in the path names the
// notice, so 3 gives /v1/informations/3/read.
QCoro::Task<ApiResponse> InformationService::read(qint64 informationId) const {
    return client_->send({"PUT",
                          u"/v1/informations/" + QString::number(informationId) + u"/read",
                          std::nullopt,
                          std::nullopt,
                          {}});
}
