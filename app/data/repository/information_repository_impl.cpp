/*
 * Lists information entries from InformationService as Information records and marks one entry
 * read; both calls await the service before finishing.
 */
#include "data/repository/information_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "data/repository/response_reader.h"

InformationRepositoryImpl::InformationRepositoryImpl()
    : InformationRepositoryImpl(InformationService::create(ApiClientCreator::create())) {}

InformationRepositoryImpl::InformationRepositoryImpl(std::shared_ptr<InformationService> service)
    : service_(std::move(service)) {}

QCoro::Task<QList<Information>> InformationRepositoryImpl::list() {
    const ApiResponse response = co_await service_->list();
    co_return ResponseReader::list(response, "Information", &Information::fromJson);
}

// The answer body is ignored; only the call's completion matters.
QCoro::Task<void> InformationRepositoryImpl::read(qint64 informationId) {
    co_await service_->read(informationId);
}
