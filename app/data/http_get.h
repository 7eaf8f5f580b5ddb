#pragma once

#include "domain/model/binary_response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// One GET of a file or a picture, described by a value: what to ask for and what the answer may
// be. The request carries no credentials of the platform service, so redirects to any http(s)
// host are followed (by RedirectPolicy, as the service's own are).
struct HttpGetRequest {
    QUrl url;
    // Names the request in failures ("Image <url>"); "Download of <url>" when empty. A URL in a
    // failure never shows its query or user info.
    QString subject;
    // A resumed download: the bytes from `offset` on. When `validator` (the first answer's ETag or
    // Last-Modified) no longer matches, the server sends the whole file again.
    qint64 offset = 0;
    QByteArray validator;
    // The most the body may hold; an announced length above it fails at the head, a body that
    // grows past it while being read (fetch) fails then.
    std::optional<qint64> maxBytes;
    // The whole answer must have arrived within this (fetch), and no stretch without data may be
    // longer.
    std::optional<std::chrono::milliseconds> deadline;
    // No stretch without data may be longer than this (a stalled transfer); overrides the
    // deadline's limit on silence.
    std::optional<std::chrono::milliseconds> silenceLimit;
    // What may wait in memory for a reader slower than the network (0: no bound).
    qint64 readBufferBytes = 0;
    // The most one read hands out (0: all that has arrived).
    qint64 pieceBytes = 0;
    // The file as it lies on the server ("Accept-Encoding: identity"): the announced length and the
    // offsets then count the bytes written to disk.
    bool asStored = false;
};

namespace HttpGet {
// Sends the request and completes at the head of a success (2xx) answer, the body still to be
// read. Throws TransportException: no answer, an answer that is not a success (its status in
// TransportException::httpStatus), a partial answer for another part than asked, an announced
// length above the limit.
QCoro::Task<BinaryResponse> open(QNetworkAccessManager& network, HttpGetRequest request);
// The whole body, within the request's limit and deadline. Throws TransportException as open()
// does, and when the body fails, grows past the limit or is late.
QCoro::Task<QByteArray> fetch(QNetworkAccessManager& network, HttpGetRequest request);
} // namespace HttpGet
