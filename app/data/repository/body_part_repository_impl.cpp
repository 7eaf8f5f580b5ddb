/*
 * Fetches body parts from BodyPartService, reading the answer's JSON array into BodyPart records.
 */
#include "data/repository/body_part_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "data/repository/response_reader.h"

BodyPartRepositoryImpl::BodyPartRepositoryImpl()
    : BodyPartRepositoryImpl(BodyPartService::create(ApiClientCreator::create())) {}

BodyPartRepositoryImpl::BodyPartRepositoryImpl(std::shared_ptr<BodyPartService> service)
    : service_(std::move(service)) {}

QCoro::Task<QList<BodyPartPtr>> BodyPartRepositoryImpl::list() {
    const ApiResponse response = co_await service_->list();
    // A body that is not an array, or one bad element, throws TypeFailure for the whole list.
    co_return ResponseReader::list(response, "BodyPart", &BodyPart::fromJson);
}
