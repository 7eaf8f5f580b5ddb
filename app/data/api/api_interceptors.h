#pragma once

#include "data/api/api_types.h"
#include "domain/model/auth.h"

#include <QCoroTask>

// The two interceptors every call of the API client runs through.
namespace ApiInterceptors {
// The header map of every request, in order: content type, accepted format, the stored language,
// the user agent and, only when there is one, the bearer token of `auth` (the login the request is
// sent with: AppContext::auth, where the temporary login wins).
QCoro::Task<HeaderList> requestHeaders(AuthPtr auth);

// Logs a JSON answer on the console logger (tokens masked) when debug entries are printed, then
// returns the answer as it is for 2xx or throws the exception its status maps to. A 401 first
// forgets `sentAuth`, the login the request carried (AppContext::forgetRejectedAuth); a failure to
// forget it goes to the central failure handler.
QCoro::Task<ApiResponse> handleResponse(ApiResponse response, AuthPtr sentAuth);

// The debug entry of a JSON answer, with every "token" member and authorization header masked.
QString debugEntry(const ApiResponse& response);
// A copy of `json` with the value of every "token" member masked. Recurses once per level: for
// decoded answers, which nest no deeper than ApiClient::kMaxJsonDepth.
Json maskTokens(const Json& json);
} // namespace ApiInterceptors
