/*
 * Sends API requests and reads their answers whole: `send` builds the target URL with `requestUrl`
 * and `encodeQuery`, reads the stored login once, then loops one hop at a time. Each hop is sent
 * through the one process-wide `network()` manager and read by `readAnswer` within the silence,
 * exchange and size limits. A proxy that refuses credentials may make the same hop be sent again,
 * and `RedirectPolicy` decides whether a redirect is followed. The last answer goes through
 * `decode` into text and, when it parses, JSON, then to the response interceptors. The limits come
 * from function-local statics that the testing setters override; zero means no override.
 */
#include "data/api/api_client.h"

#include "data/api/api_interceptors.h"
#include "data/api/redirect_policy.h"
#include "data/app_context.h"
#include "data/logger/logger.h"
#include "data/network_byte_stream.h"
#include "data/network_proxy.h"
#include "data/proxy_authentication.h"
#include "domain/exception/proxy_exception.h"
#include "domain/exception/transport_exception.h"
#include "support/async.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace {

// How far the transport may read ahead of the reader.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Booleans become true/false and strings go in without JSON quotes; anything else is its JSON
// text, so 3 gives "3" and an object gives its serialised form.
QByteArray queryText(const Json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    if (value.is_string())
        return QByteArray::fromStdString(value.get<std::string>());
    return QByteArray::fromStdString(value.dump());
}

// Both key and value are percent-encoded, and an ampersand separates pairs: key "a b" with value
// "x" appended to "k=1" gives "k=1&a%20b=x".
void appendPair(QByteArray& query, const std::string& key, const QByteArray& value) {
    if (!query.isEmpty())
        query += '&';
    query += QByteArray::fromStdString(key).toPercentEncoding();
    query += '=';
    query += value.toPercentEncoding();
}

// The body's charset: UTF-8 for the JSON types, else the named one, else Latin-1.
QString decodeText(const QByteArray& contentType, const QByteArray& bytes) {
    // The JSON types match only when bare: "application/json; charset=x" falls through to the
    // parameter scan. The whole header is lower-cased, so the charset name is lower case too.
    const QByteArray type = contentType.trimmed().toLower();
    if (type == "application/json" || type == "application/vnd.api+json")
        return QString::fromUtf8(bytes);
    const auto parameters = type.split(';');
    for (const QByteArray& parameter : parameters) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.startsWith("charset="))
            continue;
        // Eight is the length of "charset="; for `text/plain; charset="utf-8"` the quotes are then
        // stripped, leaving utf-8. An unknown name moves on to the next parameter, and only if
        // none works is the body read as Latin-1.
        QByteArray name = trimmed.mid(8);
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromLatin1(bytes);
}

// Whether the arrays and objects of `text` nest deeper than `limit`, brackets inside strings
// aside. Looked at before parsing, so no deep value ever exists to be copied or printed.
bool nestsDeeperThan(const std::string& text, int limit) {
    // Depth counts open brackets outside strings, and `escaped` keeps a \" from ending a string
    // early. With limit 1, "[[1]]" returns true at the second bracket, while "[\"[[\"]" stays at
    // depth 1.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// A zero in any of these three statics means the production constant applies.
int& timeoutOverrideMs() {
    static int ms = 0;
    return ms;
}

int& exchangeOverrideMs() {
    static int ms = 0;
    return ms;
}

qint64& sizeOverrideBytes() {
    static qint64 bytes = 0;
    return bytes;
}

// One answer read whole.
struct RawAnswer {
    int status = 0;
    HeaderList headers; // names in lower case
    QByteArray location;
    QByteArray body;
};

// The limits one exchange was sent with.
struct Limits {
    int silenceMs = 0;
    int exchangeMs = 0;
    qint64 maxBytes = 0;
};

// Reads the answer on `stream` whole, within `limits` and before `deadline`. Past a limit the
// transfer is dropped at once and a TransportException says which limit it was.
QCoro::Task<RawAnswer> readAnswer(std::shared_ptr<NetworkByteStream> stream, QString subject,
                                  Limits limits, QDeadlineTimer deadline) {
    // `late` is set only by the clock. It is checked after the head and after a failed read, so a
    // cancellation caused by the deadline is reported as the exchange limit rather than as a
    // broken stream. The timer holds only a weak pointer, so it never keeps the stream alive.
    bool late = false;
    QTimer clock;
    clock.setSingleShot(true);
    QObject::connect(&clock, &QTimer::timeout,
                     [&late, weak = std::weak_ptr<NetworkByteStream>(stream)] {
                         try {
                             late = true;
                             // Wakes the reader wherever it waits.
                             if (const auto held = weak.lock())
                                 held->cancel();
                         } catch (...) {
                             Async::reportFailure(std::current_exception());
                         }
                     });
    // The deadline is shared by every hop of one `send`. A deadline already passed gives 0, so the
    // clock fires on the next event-loop turn.
    clock.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    // Cancels the transfer and returns the exception for the caller to throw, so no path leaves
    // the reply running.
    const auto fail = [&stream, &subject](const QString& reason) {
        stream->cancel();
        return TransportException(subject + u" failed: " + reason);
    };
    const QString tooLate =
        QStringLiteral("no complete answer within %1 ms").arg(limits.exchangeMs);

    co_await stream->head();
    QNetworkReply* reply = stream->reply();
    if (late || !reply)
        throw fail(tooLate);
    // Proxy failures are checked before the status so that a credentials refusal surfaces as a
    // ProxyException, which `send` may answer by sending again.
    if (auto atProxy = NetworkProxy::failureOf(*reply, subject, true)) {
        stream->cancel();
        throw std::move(*atProxy);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no answer arrived. A cancelled or timed-out transfer is reported as the
    // silence limit, and any other error keeps the transport's own text.
    if (!status.isValid()) {
        const bool silent = reply->error() == QNetworkReply::OperationCanceledError ||
                            reply->error() == QNetworkReply::TimeoutError;
        throw fail(silent ? QStringLiteral("no answer within %1 ms").arg(limits.silenceMs)
                          : reply->errorString());
    }

    RawAnswer answer;
    answer.status = status.toInt();
    const auto rawHeaders = reply->rawHeaderPairs();
    for (const auto& [name, value] : rawHeaders)
        answer.headers.append({name.toLower(), value});
    answer.location = reply->rawHeader("Location");
    const QString tooLong = QStringLiteral("the answer is longer than the limit of %1 bytes");
    // An announced length over the limit fails before any body is read. For example, with a limit
    // of 1000, "Content-Length: 5000" gives "longer than the limit of 1000 bytes (it announces
    // 5000)".
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits.maxBytes)
        throw fail(tooLong.arg(limits.maxBytes) +
                   QStringLiteral(" (it announces %1)").arg(length.toLongLong()));
    if (length.isValid())
        answer.body.reserve(qsizetype(length.toLongLong()));

    for (;;) {
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await stream->next();
        } catch (const TransportException&) {
            if (late)
                throw fail(tooLate);
            throw;
        }
        if (!chunk)
            break;
        // The running total is checked even without Content-Length: 600 bytes held plus a 500-byte
        // chunk against 1000 fails before the chunk is appended.
        if (answer.body.size() + chunk->size() > limits.maxBytes)
            throw fail(tooLong.arg(limits.maxBytes));
        answer.body += *chunk;
    }
    co_return answer;
}

} // namespace

void ApiClient::setRequestTimeoutForTesting(int ms) {
    // Zero or a negative value clears the override.
    timeoutOverrideMs() = ms > 0 ? ms : 0;
}

int ApiClient::requestTimeoutMs() {
    return timeoutOverrideMs() > 0 ? timeoutOverrideMs() : kRequestTimeoutMs;
}

void ApiClient::setExchangeTimeoutForTesting(int ms) {
    exchangeOverrideMs() = ms > 0 ? ms : 0;
}

int ApiClient::exchangeTimeoutMs() {
    return exchangeOverrideMs() > 0 ? exchangeOverrideMs() : kExchangeTimeoutMs;
}

void ApiClient::setMaxAnswerBytesForTesting(qint64 bytes) {
    sizeOverrideBytes() = bytes > 0 ? bytes : 0;
}

qint64 ApiClient::maxAnswerBytes() {
    return sizeOverrideBytes() > 0 ? sizeOverrideBytes() : kMaxAnswerBytes;
}

ApiClient::ApiClient(QUrl baseUrl) : baseUrl_(std::move(baseUrl)) {}

QNetworkAccessManager& ApiClient::network() {
    // Created on first use and never deleted. The transfer timeout set here is a default only,
    // since each request sets its own silence limit.
    static QNetworkAccessManager* manager = [] {
        auto* created = new QNetworkAccessManager;
        // Every caller follows redirects itself, by RedirectPolicy: none gets Qt's other rules.
        created->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        created->setTransferTimeout(kRequestTimeoutMs);
        ProxyAuthentication::attach(*created);
        return created;
    }();
    return *manager;
}

// Anything but an object gives an empty query, and null members are skipped. Arrays repeat the key
// for each element, skipping nulls and elements whose text is empty, so {"ids":[1,null,2],"q":"a
// b"} gives ids=1&ids=2&q=a%20b. A plain empty string is kept as "q=".
QByteArray ApiClient::encodeQuery(const Json& query) {
    QByteArray encoded;
    if (!query.is_object())
        return encoded;
    for (const auto& [key, value] : query.items()) {
        if (value.is_null())
            continue;
        if (!value.is_array()) {
            appendPair(encoded, key, queryText(value));
            continue;
        }
        for (const Json& element : value) {
            if (element.is_null())
                continue;
            const QByteArray text = queryText(element);
            if (!text.isEmpty())
                appendPair(encoded, key, text);
        }
    }
    return encoded;
}

QUrl ApiClient::requestUrl(const QUrl& baseUrl, const QString& path,
                           const std::optional<Json>& query) {
    QUrl url = baseUrl;
    QString basePath = baseUrl.path();
    if (basePath.isEmpty()) {
        url.setPath(path);
    } else {
        while (basePath.endsWith(u'/'))
            basePath.chop(1);
        QString relative = path;
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        url.setPath(basePath + u'/' + relative);
    }
    if (query) {
        const QByteArray encoded = encodeQuery(*query);
        url.setQuery(encoded.isEmpty() ? QString() : QString::fromLatin1(encoded),
                     QUrl::StrictMode);
    } else {
        url.setQuery(QString());
    }
    return url;
}

// `text` is always filled. JSON is parsed only when the text is not empty and not too deep, with
// exceptions turned off, so invalid input is discarded rather than thrown. A body that parses is
// kept as JSON whatever its content type, and the log line appears only when the type mentions
// json.
ApiResponse ApiClient::decode(int status, HeaderList headers, const QByteArray& bytes) {
    ApiResponse response;
    response.status = status;
    response.headers = std::move(headers);
    const QByteArray contentType = response.header("content-type").value_or(QByteArray());
    response.text = decodeText(contentType, bytes);
    if (!response.text.isEmpty()) {
        const std::string utf8 = response.text.toStdString();
        if (nestsDeeperThan(utf8, kMaxJsonDepth)) {
            log().info(QStringLiteral("The response body nests deeper than %1 levels; it is kept "
                                      "as text.")
                           .arg(kMaxJsonDepth));
            return response;
        }
        Json parsed = Json::parse(utf8, nullptr, false);
        if (!parsed.is_discarded()) {
            response.json = std::move(parsed);
        } else if (contentType.contains("json")) {
            log().info(QStringLiteral("The response body is not valid JSON; it is kept as text."));
        }
    }
    return response;
}

// The payload is serialised once, and the login and headers are read once for every hop. The
// deadline covers the whole call, redirects and proxy retries included.
QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) const {
    // The platform answers from its own origin. A redirect elsewhere is no answer of the
    // platform: following it would send the login, or a body such as the e-mail address and
    // password, to a host nobody configured, so the call fails instead.
    RedirectPolicy redirects(requestUrl(baseUrl_, request.path, request.query), request.method,
                             RedirectPolicy::Reach::SameOrigin);
    std::optional<QByteArray> payload;
    if (request.body)
        payload = QByteArray::fromStdString(request.body->dump());

    const AuthPtr auth = co_await AppContext::auth();
    request.headers = co_await ApiInterceptors::requestHeaders(auth);

    const Limits limits{requestTimeoutMs(), exchangeTimeoutMs(), maxAnswerBytes()};
    QDeadlineTimer deadline(limits.exchangeMs);
    ProxyAuthentication::Attempts proxyAttempts;
    for (;;) {
        const QUrl url = redirects.url();
        const QByteArray method = redirects.method();
        // Once a redirect changes the request so that it carries no body, the payload is dropped
        // for that hop and every later one.
        if (!redirects.sendsBody())
            payload.reset();
        QNetworkRequest networkRequest(url);
        for (const auto& [name, value] : std::as_const(request.headers)) {
            // The login goes only where it was meant to go.
            if (!redirects.sendsCredentials() &&
                name.compare("Authorization", Qt::CaseInsensitive) == 0)
                continue;
            // The charset is appended only when a body is sent, and the name must match
            // "Content-Type" exactly.
            if (name == "Content-Type" && payload)
                networkRequest.setRawHeader(name, value + "; charset=utf-8");
            else
                networkRequest.setRawHeader(name, value);
        }
        // Qt's own redirect handling drops the connection in the middle of the redirect's body:
        // it then sometimes sends the original request a second time (a POST too), and a
        // compressed body crashed its decoder. Redirects are followed here instead, after the
        // whole answer has been read.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setTransferTimeout(limits.silenceMs);

        QNetworkReply* reply = payload
                                   ? network().sendCustomRequest(networkRequest, method, *payload)
                                   : network().sendCustomRequest(networkRequest, method);
        // The body is taken out as it arrives; this only stops the transport from reading far
        // ahead of that.
        reply->setReadBufferSize(kReadBufferBytes);
        const QString subject =
            u"Request " + QString::fromLatin1(method) + u' ' + url.toString(QUrl::RemoveQuery);
        // The attempts tracker is told of every send, every refusal and every answer that came
        // through. Its verdict on a refusal decides whether the same hop is sent again or the
        // refusal is thrown.
        proxyAttempts.sending();
        RawAnswer answer;
        std::optional<ProxyException> refused;
        try {
            auto reading = readAnswer(std::make_shared<NetworkByteStream>(reply, subject), subject,
                                      limits, deadline);
            answer = co_await std::move(reading);
        } catch (const ProxyException& failure) {
            if (!failure.credentialsRefused())
                throw;
            refused = failure;
        }
        if (refused) {
            auto renewing = proxyAttempts.refused(refused->proxyHost());
            const auto renewal = co_await std::move(renewing);
            if (renewal == ProxyAuthentication::Renewal::GiveUp)
                throw *refused;
            // The time a person took to answer is not the service's.
            if (renewal == ProxyAuthentication::Renewal::Asked)
                deadline = QDeadlineTimer(limits.exchangeMs);
            // The policy was not advanced, so the loop resends to the same URL with the same
            // method.
            continue;
        }
        proxyAttempts.through();
        // A true result means the policy moved to the next hop. Otherwise `refused()` names a
        // target of another origin that was not followed.
        if (redirects.follow(answer.status, answer.location))
            continue;
        if (const auto& elsewhere = redirects.refused())
            throw TransportException(subject + u" failed: redirected to another origin, " +
                                     elsewhere->toString(QUrl::RemoveQuery));

        // A large answer is held once as it came and once decoded; never more.
        ApiResponse decoded = decode(answer.status, std::move(answer.headers),
                                     std::exchange(answer.body, QByteArray()));
        // The interceptors get the same login the request headers were built from.
        co_return co_await ApiInterceptors::handleResponse(std::move(decoded), auth);
    }
}
