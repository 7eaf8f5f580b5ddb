/*
 * Builds the headers of each outgoing request and turns each answer into either the answer itself
 * or a thrown exception chosen by its status and error body. handleResponse first logs JSON
 * answers at debug level, with tokens and secret headers masked, and then maps the status. Error
 * bodies go through readErrorBody, which throws TypeFailure for a body of the wrong shape, or
 * through readableErrorBody, which logs that failure and yields nothing so that 401 and 503 still
 * throw their own exception.
 */
#include "data/api/api_interceptors.h"

#include "data/app_context.h"
#include "data/logger/logger.h"
#include "domain/exception/tovalin_exception.h"
#include "domain/exception/type_failure.h"
#include "l10n/s.h"
#include "support/async.h"

#include <QStringList>

namespace {

const QString kIndent = QString(14, u' ');
// Replaces every token member and every authorization or set-cookie header value in logged text.
const std::string kMasked = "********";

// The error body's texts; "message" must be text where the mapping reads it.
struct ErrorBody {
    QString message;
    std::optional<QString> errorCode;
    std::optional<QString> displayMessage;
};

// A missing or null member gives nullopt and a string gives its text; any other type, such as a
// number for "error_code", throws TypeFailure.
std::optional<QString> optionalText(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw TypeFailure(u"Error body: \"" + QLatin1String(key) + u"\" must be a string or null");
    return QString::fromStdString(it->get<std::string>());
}

// A body that is not JSON, is not an object, or lacks a string "message" throws TypeFailure naming
// the status; the optional members can throw as well.
ErrorBody readErrorBody(const ApiResponse& response) {
    if (!response.json || !response.json->is_object())
        throw TypeFailure(u"Error body of status " + QString::number(response.status) +
                          u" is not a JSON object");
    const Json& body = *response.json;
    const auto message = body.find("message");
    if (message == body.end() || !message->is_string())
        throw TypeFailure(u"Error body of status " + QString::number(response.status) +
                          u": \"message\" must be a string");
    return {QString::fromStdString(message->get<std::string>()), optionalText(body, "error_code"),
            optionalText(body, "display_message")};
}

// The error body when it can be read; for the statuses whose meaning does not depend on it (a
// proxy's maintenance page, an HTML error page). What could not be read is logged.
std::optional<ErrorBody> readableErrorBody(const ApiResponse& response) {
    // Only TypeFailure becomes nullopt, so one badly typed optional member discards the whole
    // body; other exceptions pass through.
    try {
        return readErrorBody(response);
    } catch (const TypeFailure& failure) {
        log().info(QString::fromUtf8(failure.what()));
        return std::nullopt;
    }
}

// Headers keep their order and names are compared without case, so a "set-cookie" header prints as
// "set-cookie: ********" inside the braces.
QString headerText(const HeaderList& headers) {
    QStringList parts;
    for (const auto& [name, value] : headers) {
        const bool secret = name.compare("authorization", Qt::CaseInsensitive) == 0 ||
                            name.compare("set-cookie", Qt::CaseInsensitive) == 0;
        parts << QString::fromLatin1(name) + u": " +
                     (secret ? QString::fromStdString(kMasked) : QString::fromLatin1(value));
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

} // namespace

namespace ApiInterceptors {

QCoro::Task<HeaderList> requestHeaders(AuthPtr auth) {
    const auto language = co_await AppContext::language();
    // Japanese gives "ja"; every other language gives "en".
    const QByteArray code = language == Language::JAPANESE ? "ja" : "en";
    HeaderList headers{
        {"Content-Type", "application/json"},
        {"Accept", "json"},
        {"X-DASHBOARD-LANGUAGE", code},
        {"User-Agent", "Tovalin/Windows"},
    };
    if (auth) {
        // Every token from outside was checked when it was read; this keeps any other from
        // adding to the request.
        if (!Auth::isValidToken(auth->token))
            throw TypeFailure(QStringLiteral("Auth: the token cannot be sent"));
        headers.append({"Authorization", "Bearer " + auth->token.toLatin1()});
    }
    co_return headers;
}

// Rebuilds objects and arrays element by element, so "token" members at any depth are masked
// whatever their value's type: {"user":{"token":"abc"}} becomes {"user":{"token":"********"}}.
// Scalars come back unchanged.
Json maskTokens(const Json& json) {
    if (json.is_object()) {
        Json masked = Json::object();
        for (const auto& [key, value] : json.items())
            masked[key] = key == "token" ? Json(kMasked) : maskTokens(value);
        return masked;
    }
    if (json.is_array()) {
        Json masked = Json::array();
        for (const Json& element : json)
            masked.push_back(maskTokens(element));
        return masked;
    }
    return json;
}

QString debugEntry(const ApiResponse& response) {
    // Only a 2xx answer that parsed as JSON prints its body; error answers print "null". Headers
    // are always printed, masked.
    const bool success = response.status >= 200 && response.status <= 299;
    const QString body = success && response.json
                             ? QString::fromStdString(maskTokens(*response.json).dump())
                             : QStringLiteral("null");
    return kIndent + u"STATUS_CODE:" + QString::number(response.status) + u'\n' + kIndent +
           u"HEADERS:" + headerText(response.headers) + u'\n' + kIndent + u"BODY:" + body + u'\n' +
           kIndent;
}

QCoro::Task<ApiResponse> handleResponse(ApiResponse response, AuthPtr sentAuth) {
    // The entry copies and prints the whole body: only for an entry that is printed.
    const auto contentType = response.header("content-type");
    // The header is looked up in lower case, as answers store it, and matched as a substring, so
    // "application/json; charset=utf-8" also qualifies.
    if (contentType && contentType->contains("application/json") &&
        log().passes(Logger::Level::Debug))
        log().debug(debugEntry(response));

    const int status = response.status;
    if (status >= 200 && status <= 299)
        co_return std::move(response);

    switch (status) {
    // For 400, 403, 404 and 500, an unreadable error body throws TypeFailure instead of a mapped
    // exception.
    case 400: {
        const ErrorBody error = readErrorBody(response);
        // A refused login shows localized text instead of the service's display message.
        if (error.message == QLatin1String("LOGIN_FAILED"))
            throw ValidationException(error.errorCode, std::nullopt,
                                      S::current().validation__login_failed());
        if (error.message == QLatin1String("PROFILE_NOT_REGISTERED"))
            throw ProfileNotRegisteredException(error.errorCode, std::nullopt, error.message);
        throw TovalinException(error.errorCode, error.displayMessage, error.message);
    }
    case 401: {
        // The login that was sent is gone whatever the body looks like. Only that one: a player's
        // refused login must not take the facility's stored one with it, nor may a late answer to
        // an old request remove a login stored since.
        try {
            co_await AppContext::forgetRejectedAuth(sentAuth);
        } catch (...) {
            // A failure to forget the login is reported, and the 401 exception is still thrown
            // after it.
            Async::reportFailure(std::current_exception());
        }
        const std::optional<ErrorBody> error = readableErrorBody(response);
        if (!error)
            throw UnauthorizedException();
        // A readable body gives its code and message, but never its display message.
        throw UnauthorizedException(error->errorCode, std::nullopt, error->message);
    }
    case 403: {
        const ErrorBody error = readErrorBody(response);
        if (error.message == QLatin1String("POLICY_IS_NOT_APPROVED"))
            throw PolicyNotApprovedException(error.errorCode, error.displayMessage, error.message);
        throw TovalinException(error.errorCode, error.displayMessage, error.message);
    }
    case 404: {
        const ErrorBody error = readErrorBody(response);
        throw NotFoundException(error.errorCode, error.displayMessage, error.message);
    }
    case 503: {
        // Like 401, a 503 tolerates an unreadable body, such as a proxy's HTML page, and then
        // throws a plain MaintenanceException.
        const std::optional<ErrorBody> error = readableErrorBody(response);
        if (!error)
            throw MaintenanceException();
        throw MaintenanceException(error->errorCode, error->displayMessage, error->message);
    }
    case 500: {
        const ErrorBody error = readErrorBody(response);
        throw TovalinException(error.errorCode, error.displayMessage, error.message);
    }
    default:
        // Any other status, such as 502, gives the generic unknown error without reading the body.
        throw TovalinException(std::nullopt, S::current().error__unknown());
    }
}

} // namespace ApiInterceptors
