#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>

// The two interceptors every call of the API client runs through.
namespace ApiInterceptors {
// The header map of every request, in order: content type, accepted format, the stored language,
// the user agent and, only when there is a login, the bearer token (the temporary login wins).
QCoro::Task<HeaderList> requestHeaders();

// Logs a JSON answer on the console logger (tokens masked), then returns for 2xx or throws the
// exception its status maps to. A 401 also clears the stored login, without waiting.
void handleResponse(const ApiResponse& response);

// The debug entry of a JSON answer, with every "token" member and authorization header masked.
QString debugEntry(const ApiResponse& response);
// A copy of `json` with the value of every "token" member masked.
Json maskTokens(const Json& json);
} // namespace ApiInterceptors
