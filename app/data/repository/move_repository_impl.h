/*
 * Move repository over a shared MoveService, either injected or built on a new API client by the
 * default constructor.
 */
#pragma once

#include "data/api/services/move_service.h"
#include "domain/repository/move_repository.h"

class MoveRepositoryImpl : public MoveRepository {
public:
    // On a new client from ApiClientCreator::create().
    MoveRepositoryImpl();
    explicit MoveRepositoryImpl(std::shared_ptr<MoveService> service);

    QCoro::Task<QList<Move>> list() override;

private:
    std::shared_ptr<MoveService> service_;
};
