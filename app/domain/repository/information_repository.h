#pragma once

#include "domain/model/information.h"

#include <QCoroTask>
#include <QList>

// The platform's notices.
class InformationRepository {
public:
    virtual ~InformationRepository() = default;

    virtual QCoro::Task<QList<Information>> list() = 0;
    // Marks the notice as read for the current account.
    virtual QCoro::Task<void> read(qint64 informationId) = 0;
};
