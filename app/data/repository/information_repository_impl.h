/*
 * Information repository over a shared InformationService; list reads the entries and read marks
 * one, both through that service.
 */
#pragma once

#include "data/api/services/information_service.h"
#include "domain/repository/information_repository.h"

class InformationRepositoryImpl : public InformationRepository {
public:
    // On a new client from ApiClientCreator::create().
    InformationRepositoryImpl();
    explicit InformationRepositoryImpl(std::shared_ptr<InformationService> service);

    QCoro::Task<QList<Information>> list() override;
    QCoro::Task<void> read(qint64 informationId) override;

private:
    std::shared_ptr<InformationService> service_;
};
