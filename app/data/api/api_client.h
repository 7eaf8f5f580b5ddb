#pragma once

#include "data/api/api_types.h"

#include <QCoroTask>
#include <QUrl>

class QNetworkAccessManager;

// The configured REST client of the platform service: base URL, headers on every request, JSON
// bodies, and every non-success status turned into one of the system's exceptions.
class ApiClient {
public:
    // Every answer is bounded, so a broken or hostile service ends in an alert, never in a
    // launcher that waits or grows without end. Past a limit the call fails as a transport
    // failure.
    //
    // Silence: the head of an answer, or the rest of its body, does not come for this long.
    static constexpr int kRequestTimeoutMs = 30000;
    // The whole exchange, redirects included: a body that trickles in, never silent for long,
    // still ends. Real answers take a fraction of a second.
    static constexpr int kExchangeTimeoutMs = 60000;
    // The body's size, counted as it arrives whatever its Content-Length says; far above any
    // answer the platform gives (a game of the catalogue is about a kilobyte).
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

    // The deepest nesting of arrays and objects decoded. Copying, printing and walking a JSON
    // value recurse once per level, so a few thousand levels exhaust the stack; real answers nest
    // a handful of levels. A deeper body is kept as text, which every reader refuses as a type
    // failure.
    static constexpr int kMaxJsonDepth = 256;

    // Tests: other limits for requests sent from now on; 0 or less restores the delivered one.
    static void setRequestTimeoutForTesting(int ms);
    static int requestTimeoutMs();
    static void setExchangeTimeoutForTesting(int ms);
    static int exchangeTimeoutMs();
    static void setMaxAnswerBytesForTesting(qint64 bytes);
    static qint64 maxAnswerBytes();

    explicit ApiClient(QUrl baseUrl);

    const QUrl& baseUrl() const { return baseUrl_; }

    // Sends the request through the request interceptor, the HTTP transport (following redirects
    // by RedirectPolicy, reading the answer within the limits above) and the response
    // interceptor. Returns the decoded answer or throws (TransportException, the exception family,
    // TypeFailure for an error body of the wrong shape).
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
