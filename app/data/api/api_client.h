#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>
#include <QUrl>

class QNetworkAccessManager;

// The configured REST client of the platform service: base URL, headers on every request, JSON
// bodies, and every non-success status turned into one of the system's exceptions.
class ApiClient {
public:
    // An answer that takes longer than this fails as a transport failure instead of hanging.
    static constexpr int kRequestTimeoutMs = 30000;

    // The deepest nesting of arrays and objects decoded. Copying, printing and walking a JSON
    // value recurse once per level, so a few thousand levels exhaust the stack; real answers nest
    // a handful of levels. A deeper body is kept as text, which every reader refuses as a type
    // failure.
    static constexpr int kMaxJsonDepth = 256;

    // Tests: a shorter time-out for requests sent from now on; 0 or less restores the default.
    static void setRequestTimeoutForTesting(int ms);
    static int requestTimeoutMs();

    explicit ApiClient(QUrl baseUrl);

    const QUrl& baseUrl() const { return baseUrl_; }

    // Sends the request through the request interceptor, the HTTP transport (following redirects
    // by RedirectPolicy) and the response interceptor. Returns the decoded answer or throws
    // (TransportException, the exception family, TypeFailure for an error body of the wrong shape).
    QCoro::Task<ApiResponse> send(ApiRequest request) const;

    // The base URL joined with `path`, with `query` encoded.
    static QUrl requestUrl(const QUrl& baseUrl, const QString& path,
                           const std::optional<Json>& query);
    // "key=value" pairs joined with "&", keys and values percent-encoded as query components.
    static QByteArray encodeQuery(const Json& query);
    // Body text decoded by content type, then parsed as JSON when it can be and nests no deeper
    // than kMaxJsonDepth.
    static ApiResponse decode(int status, HeaderList headers, const QByteArray& bytes);

    // The one transport of the process (UI thread).
    static QNetworkAccessManager& network();

private:
    QUrl baseUrl_;
};
