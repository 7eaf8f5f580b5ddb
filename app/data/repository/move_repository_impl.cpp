/*
 * Fetches moves from MoveService and reads the answer's JSON array into Move records; a body of
 * any other shape, or one bad element, throws TypeFailure.
 */
#include "data/repository/move_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "data/repository/response_reader.h"

MoveRepositoryImpl::MoveRepositoryImpl()
    : MoveRepositoryImpl(MoveService::create(ApiClientCreator::create())) {}

MoveRepositoryImpl::MoveRepositoryImpl(std::shared_ptr<MoveService> service)
    : service_(std::move(service)) {}

QCoro::Task<QList<Move>> MoveRepositoryImpl::list() {
    const ApiResponse response = co_await service_->list();
    co_return ResponseReader::list(response, "Move", &Move::fromJson);
}
