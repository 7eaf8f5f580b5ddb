#pragma once

#include <QList>
#include <QString>

#include <optional>

// How a facility provides its care, in declared order; the wire value is the position from 1.
enum class ServiceFormat {
    CHILD_DEVELOPMENT_SUPPORT_PROGRAM,
    AFTER_SCHOOL_DAY_SERVICE,
    SUPPORT_FOR_NURSERY_VISITS,
    DAYTIME_SUPPORT_SERVICE,
    HOME_CARE,
    SHORT_TERM_STAY,
    FACILITY_ADMISSION,
    HOME_REHABILITATION,
    OTHER,
};

namespace ServiceFormatExt {
// Every value, in declared order.
QList<ServiceFormat> values();
// "HOME_CARE"
QString name(ServiceFormat format);
// "ServiceFormat.HOME_CARE"
QString toString(ServiceFormat format);
// 1 for the first value up to 9 for OTHER: the integers of a facility's "service_formats".
qint64 wireValue(ServiceFormat format);
// None for an integer outside 1..9.
std::optional<ServiceFormat> fromWireValue(qint64 value);
} // namespace ServiceFormatExt
