#pragma once

#include "data/api/api_types.h"
#include "domain/exception/type_failure.h"

#include <QList>

#include <type_traits>

// Reading answer bodies into records. A body of the wrong shape throws TypeFailure; so does one
// bad element of a list, which fails the list as a whole.
namespace ResponseReader {

template <typename Read>
auto list(const ApiResponse& response, const char* record, Read read)
    -> QList<std::invoke_result_t<Read, const Json&>> {
    const Json& body = response.body();
    if (!body.is_array()) {
        throw TypeFailure(u"A list of " + QLatin1String(record) + u" must be a JSON array, got " +
                          QLatin1String(body.type_name()));
    }
    QList<std::invoke_result_t<Read, const Json&>> records;
    records.reserve(static_cast<qsizetype>(body.size()));
    for (const Json& element : body)
        records.append(read(element));
    return records;
}

} // namespace ResponseReader
