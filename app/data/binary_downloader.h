#pragma once

#include "domain/model/binary_response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Fetches game packages and launcher releases: a plain GET through `network`, without the
// platform service's authorisation header or answer handling.
class BinaryDownloader {
public:
    // What may wait in memory when the disk is slower than the network: the transfer pauses until
    // the reader has taken it.
    static constexpr qint64 kReadBufferBytes = 8 * 1024 * 1024;
    // A transfer from which nothing arrives for this long has stalled: it fails (and a download is
    // tried again).
    static constexpr std::chrono::seconds kSilenceLimit{30};
    static void setSilenceLimitForTesting(std::optional<std::chrono::milliseconds> limit);

    explicit BinaryDownloader(QNetworkAccessManager& network) : network_(network) {}
    virtual ~BinaryDownloader() = default;

    // Sends the request and completes once the answer's head has arrived, with the announced size
    // and the body still to be read. Throws TransportException when there is no answer, or when
    // the answer is not a success (2xx) after the redirects that RedirectPolicy follows.
    virtual QCoro::Task<BinaryResponse> download(QString url);

    // The rest of the file from `offset` on, for a download that was cut off. `validator` (from
    // the first answer) makes the server send the whole file again when it changed since; the
    // answer's `offset` says which of the two came (`offset` 0: start again from the beginning).
    virtual QCoro::Task<BinaryResponse> downloadFrom(QString url, qint64 offset,
                                                     QByteArray validator);

private:
    QNetworkAccessManager& network_;
};
