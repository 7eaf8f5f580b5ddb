#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>

// The body of an open download, delivered in chunks as they arrive.
class ByteStream {
public:
    struct Listener {
        std::function<void(const QByteArray& chunk)> onChunk;
        // After the last chunk.
        std::function<void()> onDone;
        // The transfer failed; nothing follows. Without a handler the failure goes to the central
        // failure handler.
        std::function<void(std::exception_ptr error)> onError;
    };

    virtual ~ByteStream() = default;

    // Starts the delivery to `listener`: first what has arrived so far, then every chunk as it
    // comes, then the end or the failure. Once per stream; nothing is delivered during the call.
    virtual void listen(Listener listener) = 0;
    // Stops the transfer; nothing more is delivered. Also what dropping the last reference does.
    virtual void cancel() = 0;
};

// An open download: the size the server announced (1 when it announced none) and the unread body.
struct BinaryResponse {
    qint64 contentLength = 1;
    std::shared_ptr<ByteStream> bytes;

    bool operator==(const BinaryResponse&) const = default;
};
