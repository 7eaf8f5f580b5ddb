/*
 * Opens HTTP GET answers as byte streams and, for `fetch`, reads them whole into memory.
 * `openStream` sends one request per loop pass. Each pass follows a redirect through
 * RedirectPolicy or renews refused proxy credentials and sends again. It stops at the head of a
 * 2xx answer, from which it fills a BinaryResponse. `open` hands that response on, its `bytes`
 * keeping the stream alive. `fetch` also keeps a weak handle on whichever stream is current, so
 * that a single-shot timer can cancel it at the deadline, and it turns the resulting transport
 * failure into a "no complete answer" failure.
 */
#include "data/http_get.h"

#include "data/api/redirect_policy.h"
#include "data/network_byte_stream.h"
#include "data/network_proxy.h"
#include "data/proxy_authentication.h"
#include "domain/exception/proxy_exception.h"
#include "support/async.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

namespace {
// The first byte of a "Content-Range: bytes FIRST-LAST/TOTAL" header; nullopt when malformed.
std::optional<qint64> rangeStart(const QByteArray& header) {
    // Captures FIRST, LAST and TOTAL, where TOTAL may be "*"; spaces are allowed around the value.
    // For example, "bytes 500-999/1000" yields 500.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 first = match.captured(1).toLongLong(&ok);
    // `ok` is false when FIRST has too many digits for a qint64, which also counts as malformed.
    return ok ? std::optional<qint64>(first) : std::nullopt;
}

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
}

struct Opened {
    BinaryResponse response;
    std::shared_ptr<NetworkByteStream> stream;
};

// Follows the redirects to the head of a success answer. `track` learns each stream as it is
// opened, so that a deadline can end whichever is current.
QCoro::Task<Opened> openStream(QNetworkAccessManager& network, HttpGetRequest request,
                               std::function<void(std::shared_ptr<NetworkByteStream>)> track) {
    // Holds the current URL; every pass of the loop below sends a fresh GET to `redirects.url()`.
    RedirectPolicy redirects(request.url, "GET", RedirectPolicy::Reach::AnyOrigin);
    ProxyAuthentication::Attempts proxyAttempts;
    for (;;) {
        QNetworkRequest get(redirects.url());
        // Qt must not follow redirects itself, so that RedirectPolicy decides each one in `follow`
        // below.
        get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
        // The silence limit, or failing it the whole deadline, becomes Qt's transfer timeout. For
        // example, a 30000 ms deadline without a silence limit aborts a reply that brings nothing
        // for 30 s.
        if (const auto silence = request.silenceLimit ? request.silenceLimit : request.deadline)
            get.setTransferTimeout(int(silence->count()));
        if (request.offset > 0) {
            // An open-ended range asks for the rest from `offset`. With If-Range, a server whose
            // validator no longer matches sends the whole file instead.
            get.setRawHeader("Range", "bytes=" + QByteArray::number(request.offset) + '-');
            if (!request.validator.isEmpty())
                get.setRawHeader("If-Range", request.validator);
        }
        // Asks for no content coding, so the bytes and Content-Length are those of the stored
        // file.
        if (request.asStored)
            get.setRawHeader("Accept-Encoding", "identity");
        // A file is the same for everybody: no cookie of the platform's goes along, so a shared
        // cache of the facility may answer it, and none taken from the answer.
        get.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        get.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        proxyAttempts.sending();
        // From here the stream owns the reply, also when this operation fails or is abandoned;
        // a redirect's answer is dropped, and with it its connection.
        auto stream = std::make_shared<NetworkByteStream>(network.get(get), request.subject,
                                                          request.pieceBytes);
        if (request.readBufferBytes > 0)
            stream->reply()->setReadBufferSize(request.readBufferBytes);
        if (track)
            track(stream);
        co_await stream->head();

        QNetworkReply* reply = stream->reply();
        // No reply left means the stream was cancelled while waiting for the head, for instance by
        // `fetch`'s timer.
        if (!reply)
            throw stream->failure(QStringLiteral("cancelled"));
        if (auto atProxy = NetworkProxy::failureOf(*reply, stream->subject(), true)) {
            stream->cancel();
            // Only refused credentials are retried, after asking for a renewal; any other proxy
            // failure ends the operation.
            if (!atProxy->credentialsRefused())
                throw std::move(*atProxy);
            auto renewing = proxyAttempts.refused(atProxy->proxyHost());
            const auto renewal = co_await std::move(renewing);
            if (renewal == ProxyAuthentication::Renewal::GiveUp)
                throw std::move(*atProxy);
            continue;
        }
        proxyAttempts.through();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            throw stream->failure(reply->errorString());
        const int code = status.toInt();
        // When the redirect is accepted, `redirects` now holds its target and the loop asks again.
        if (redirects.follow(code, reply->rawHeader("Location")))
            continue;
        if (code < 200 || code >= 300)
            throw stream->failure(u"the server answered HTTP " + QString::number(code), code);

        BinaryResponse response;
        response.bytes = stream;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Without the header `contentLength` stays empty, so the size limit here applies only to
        // announced lengths; `fetch` checks the rest while reading.
        if (length.isValid())
            response.contentLength = length.toLongLong();
        if (request.maxBytes && response.contentLength &&
            *response.contentLength > *request.maxBytes)
            throw stream->failure(tooLarge(*request.maxBytes));
        response.acceptsRanges =
            reply->rawHeader("Accept-Ranges").trimmed().toLower() == QByteArrayLiteral("bytes");
        response.validator = reply->rawHeader("ETag");
        // ETag is preferred; Last-Modified is the fallback validator for If-Range.
        if (response.validator.isEmpty())
            response.validator = reply->rawHeader("Last-Modified");
        if (code == 206) {
            // Only the rest that was asked for is of use; any other piece is a failure.
            const std::optional<qint64> first = rangeStart(reply->rawHeader("Content-Range"));
            // Rejects a 206 to a request without a range, and one starting elsewhere. For example,
            // asking from 500 and receiving "bytes 0-999/1000" fails.
            if (request.offset <= 0 || first != request.offset)
                throw stream->failure(QStringLiteral("the server sent another part of the file"));
            response.offset = request.offset;
        }
        co_return Opened{std::move(response), std::move(stream)};
    }
}
} // namespace

namespace HttpGet {

QCoro::Task<BinaryResponse> open(QNetworkAccessManager& network, HttpGetRequest request) {
    // No tracker is needed: there is no deadline timer to reach the stream.
    Opened opened = co_await openStream(network, std::move(request), {});
    co_return std::move(opened.response);
}

QCoro::Task<QByteArray> fetch(QNetworkAccessManager& network, HttpGetRequest request) {
    std::weak_ptr<NetworkByteStream> current;
    // Set by the timer; the catch blocks below use it to tell a deadline from another transport
    // failure.
    bool late = false;
    QTimer clock;
    clock.setSingleShot(true);
    // The timer is a local of this coroutine, so it cannot fire after `late` and `current` are
    // gone.
    QObject::connect(&clock, &QTimer::timeout, [&late, &current] {
        // Keeps an exception from leaving the slot into the event loop; it is reported instead.
        try {
            late = true;
            // Wakes the reader wherever it waits.
            if (const auto stream = current.lock())
                stream->cancel();
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });
    const std::chrono::milliseconds deadline =
        request.deadline.value_or(std::chrono::milliseconds(0));
    const QString subject =
        request.subject.isEmpty()
            ? u"Download of " + request.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
            : request.subject;
    const auto tooLate = [subject, deadline] {
        return TransportException(
            subject + u" failed: " +
            QStringLiteral("no complete answer within %1 ms").arg(qint64(deadline.count())));
    };
    if (request.deadline)
        clock.start(deadline);
    // Copied here because `request` is moved into `openStream` below.
    const std::optional<qint64> maxBytes = request.maxBytes;

    Opened opened;
    try {
        opened = co_await openStream(
            network, std::move(request),
            [&current](std::shared_ptr<NetworkByteStream> stream) { current = stream; });
    } catch (const TransportException&) {
        // Cancelling the stream surfaces as a TransportException; after the deadline it is
        // replaced by one naming the deadline.
        if (late)
            throw tooLate();
        throw;
    }
    QByteArray body;
    for (;;) {
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await opened.stream->next();
        } catch (const TransportException&) {
            if (late)
                throw tooLate();
            throw;
        }
        if (!chunk)
            break;
        // Checked before appending. With maxBytes 1000, a body of 900 and a chunk of 200 give
        // 1100, so this fails.
        if (maxBytes && body.size() + chunk->size() > *maxBytes)
            throw opened.stream->failure(tooLarge(*maxBytes));
        body += *chunk;
    }
    co_return body;
}

} // namespace HttpGet
