/*
 * Fetches sensors from SensorService and reads the answer's JSON array into Sensor records,
 * failing the whole list with TypeFailure if the body or one element has the wrong shape.
 */
#include "data/repository/sensor_repository_impl.h"

#include "data/api/api_client_creator.h"
#include "data/repository/response_reader.h"

SensorRepositoryImpl::SensorRepositoryImpl()
    : SensorRepositoryImpl(SensorService::create(ApiClientCreator::create())) {}

SensorRepositoryImpl::SensorRepositoryImpl(std::shared_ptr<SensorService> service)
    : service_(std::move(service)) {}

QCoro::Task<QList<Sensor>> SensorRepositoryImpl::list() {
    const ApiResponse response = co_await service_->list();
    co_return ResponseReader::list(response, "Sensor", &Sensor::fromJson);
}
