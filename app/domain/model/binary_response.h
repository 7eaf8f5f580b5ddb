#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QtGlobal>

#include <memory>
#include <optional>

// The body of an open download, read chunk by chunk by one coroutine at a time. Its failures are
// thrown to that coroutine, so whatever it does with a chunk fails or succeeds in the same place.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // The next bytes of the body in arrival order (the first call also gets what arrived before
    // it; what has arrived may come in several pieces), waiting when there are none yet; nullopt
    // once the body is complete. Throws TransportException when the transfer failed or was
    // cancelled, then and on every later call.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Stops the transfer; a waiting next() throws. Also what dropping the last reference does.
    virtual void cancel() = 0;
};

// An open download: the size the server announced and the unread body.
struct BinaryResponse {
    // The announced length of the body; none when the server announced none.
    std::optional<qint64> contentLength;
    std::shared_ptr<ByteStream> bytes;
    // Where in the whole file the body starts: the requested offset for a partial answer (206),
    // 0 for a whole one.
    qint64 offset = 0;
    // The server offers partial answers ("Accept-Ranges: bytes").
    bool acceptsRanges = false;
    // What identifies this version of the file for a later partial request: the ETag, else the
    // Last-Modified date; empty when the server sent neither.
    QByteArray validator;

    bool operator==(const BinaryResponse&) const = default;
};
