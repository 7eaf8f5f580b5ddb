/*
 * Sensor repository over a shared SensorService, either injected or built on a new API client by
 * the default constructor.
 */
#pragma once

#include "data/api/services/sensor_service.h"
#include "domain/repository/sensor_repository.h"

class SensorRepositoryImpl : public SensorRepository {
public:
    // On a new client from ApiClientCreator::create().
    SensorRepositoryImpl();
    explicit SensorRepositoryImpl(std::shared_ptr<SensorService> service);

    QCoro::Task<QList<Sensor>> list() override;

private:
    std::shared_ptr<SensorService> service_;
};
