/*
 * Facility repository that forwards profile updates to a shared FacilityService; the default
 * constructor creates the service on a new API client, while the explicit one takes a ready
 * service.
 */
#pragma once

#include "data/api/services/facility_service.h"
#include "domain/repository/facility_repository.h"

class FacilityRepositoryImpl : public FacilityRepository {
public:
    // On a new client from ApiClientCreator::create().
    FacilityRepositoryImpl();
    explicit FacilityRepositoryImpl(std::shared_ptr<FacilityService> service);

    QCoro::Task<void> updateProfile(qint64 facilityId, QString name, QString organization,
                                    QList<qint64> serviceFormats, qint64 numOfTherapist,
                                    qint64 userCapacity, QUrl website,
                                    QString phoneNumber) override;

private:
    std::shared_ptr<FacilityService> service_;
};
