#pragma once

#include "domain/model/sensor.h"

#include <QCoroTask>
#include <QList>

// The input devices that games use.
class SensorRepository {
public:
    virtual ~SensorRepository() = default;

    virtual QCoro::Task<QList<Sensor>> list() = 0;
};
