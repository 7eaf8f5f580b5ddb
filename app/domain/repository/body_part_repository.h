#pragma once

#include "domain/model/body_part.h"

#include <QCoroTask>
#include <QList>

// The body parts that games train.
class BodyPartRepository {
public:
    virtual ~BodyPartRepository() = default;

    virtual QCoro::Task<QList<BodyPartPtr>> list() = 0;
};
