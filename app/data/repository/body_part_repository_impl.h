/*
 * Body-part repository over a shared BodyPartService, either injected through the explicit
 * constructor or built by the default one.
 */
#pragma once

#include "data/api/services/body_part_service.h"
#include "domain/repository/body_part_repository.h"

class BodyPartRepositoryImpl : public BodyPartRepository {
public:
    // On a new client from ApiClientCreator::create().
    BodyPartRepositoryImpl();
    explicit BodyPartRepositoryImpl(std::shared_ptr<BodyPartService> service);

    QCoro::Task<QList<BodyPartPtr>> list() override;

private:
    std::shared_ptr<BodyPartService> service_;
};
