#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

// The facility's own profile.
class FacilityRepository {
public:
    virtual ~FacilityRepository() = default;

    // `serviceFormats` are ServiceFormat wire values, sent in the given order.
    virtual QCoro::Task<void> updateProfile(qint64 facilityId, QString name, QString organization,
                                            QList<qint64> serviceFormats, qint64 numOfTherapist,
                                            qint64 userCapacity, QUrl website,
                                            QString phoneNumber) = 0;
};
