/*
 * Sends a facility's profile to FacilityService as one JSON body: each updateProfile argument but
 * the id becomes one key, strings as UTF-8 text, the URL as its string form and the service
 * formats as an array of ids.
 */
#include "data/repository/facility_repository_impl.h"

#include "data/api/api_client_creator.h"

FacilityRepositoryImpl::FacilityRepositoryImpl()
    : FacilityRepositoryImpl(FacilityService::create(ApiClientCreator::create())) {}

FacilityRepositoryImpl::FacilityRepositoryImpl(std::shared_ptr<FacilityService> service)
    : service_(std::move(service)) {}

QCoro::Task<void> FacilityRepositoryImpl::updateProfile(qint64 facilityId, QString name,
                                                        QString organization,
                                                        QList<qint64> serviceFormats,
                                                        qint64 numOfTherapist, qint64 userCapacity,
                                                        QUrl website, QString phoneNumber) {
    // Copied one by one into a JSON array; an empty list sends [].
    Json formats = Json::array();
    for (const qint64 format : std::as_const(serviceFormats))
        formats.push_back(format);
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["organization"] = organization.toStdString();
    body["service_formats"] = std::move(formats);
    body["num_of_therapist"] = numOfTherapist;
    body["user_capacity"] = userCapacity;
    // An empty QUrl gives an empty string here, not null.
    body["website"] = website.toString().toStdString();
    body["phone_number"] = phoneNumber.toStdString();
    co_await service_->updateProfile(facilityId, std::move(body));
}
