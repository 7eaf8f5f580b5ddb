/*
 * Lists the service formats in declared order and derives their integer wire values from that
 * list, so the order in values() fixes each wire number. wireValue and fromWireValue are inverses
 * over 1..9, and name and toString give the enum text.
 */
#include "domain/constant/service_format.h"

QList<ServiceFormat> ServiceFormatExt::values() {
    // This list must stay in the enum's declared order, because inserting or reordering entries
    // changes the wire value of every later format.
    return {ServiceFormat::CHILD_DEVELOPMENT_SUPPORT_PROGRAM,
            ServiceFormat::AFTER_SCHOOL_DAY_SERVICE,
            ServiceFormat::SUPPORT_FOR_NURSERY_VISITS,
            ServiceFormat::DAYTIME_SUPPORT_SERVICE,
            ServiceFormat::HOME_CARE,
            ServiceFormat::SHORT_TERM_STAY,
            ServiceFormat::FACILITY_ADMISSION,
            ServiceFormat::HOME_REHABILITATION,
            ServiceFormat::OTHER};
}

QString ServiceFormatExt::name(ServiceFormat format) {
    switch (format) {
    case ServiceFormat::CHILD_DEVELOPMENT_SUPPORT_PROGRAM:
        return QStringLiteral("CHILD_DEVELOPMENT_SUPPORT_PROGRAM");
    case ServiceFormat::AFTER_SCHOOL_DAY_SERVICE:
        return QStringLiteral("AFTER_SCHOOL_DAY_SERVICE");
    case ServiceFormat::SUPPORT_FOR_NURSERY_VISITS:
        return QStringLiteral("SUPPORT_FOR_NURSERY_VISITS");
    case ServiceFormat::DAYTIME_SUPPORT_SERVICE:
        return QStringLiteral("DAYTIME_SUPPORT_SERVICE");
    case ServiceFormat::HOME_CARE:
        return QStringLiteral("HOME_CARE");
    case ServiceFormat::SHORT_TERM_STAY:
        return QStringLiteral("SHORT_TERM_STAY");
    case ServiceFormat::FACILITY_ADMISSION:
        return QStringLiteral("FACILITY_ADMISSION");
    case ServiceFormat::HOME_REHABILITATION:
        return QStringLiteral("HOME_REHABILITATION");
    case ServiceFormat::OTHER:
        return QStringLiteral("OTHER");
    }
    return {};
}

QString ServiceFormatExt::toString(ServiceFormat format) {
    return u"ServiceFormat." + name(format);
}

qint64 ServiceFormatExt::wireValue(ServiceFormat format) {
    // The wire value is the position counted from 1; for example, HOME_CARE sits at index 4 and
    // goes out as 5.
    return values().indexOf(format) + 1;
}

std::optional<ServiceFormat> ServiceFormatExt::fromWireValue(qint64 value) {
    const QList<ServiceFormat> all = values();
    // The value is checked against the list size, so 0, negatives and 10 give none instead of an
    // out-of-range access; 5 maps back to index 4, which is HOME_CARE.
    if (value < 1 || value > all.size())
        return std::nullopt;
    return all.at(value - 1);
}
