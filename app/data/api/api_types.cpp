/*
 * Reads a decoded answer: a header by name, and the JSON body or a TypeFailure.
 */
#include "data/api/api_types.h"

#include "domain/exception/type_failure.h"

std::optional<QByteArray> ApiResponse::header(const QByteArray& lowerCaseName) const {
    for (const auto& [name, value] : headers) {
        // The match is exact and case-sensitive; the first header with that name wins.
        if (name == lowerCaseName)
            return value;
    }
    return std::nullopt;
}

const Json& ApiResponse::body() const {
    if (!json)
        throw TypeFailure(u"The response body is not JSON: \"" + text.left(200) + u'"');
    return *json;
}
