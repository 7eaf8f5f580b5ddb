#pragma once

#include "domain/model/move.h"

#include <QCoroTask>
#include <QList>

// The movements that games train.
class MoveRepository {
public:
    virtual ~MoveRepository() = default;

    virtual QCoro::Task<QList<Move>> list() = 0;
};
