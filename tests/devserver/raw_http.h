#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// One GET over a bare socket with "Connection: close", read until the server closes: what went
// over the wire, which QNetworkAccessManager would hide or refuse.
class RawHttp {
public:
    struct Answer {
        int status = 0;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;            // every body byte received (chunks joined when chunked)
        bool lastChunkSeen = false; // chunked only: the final empty chunk arrived
        bool closed = false;        // the server closed the connection within the time limit

        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    static Answer get(quint16 port, const QString& target,
                      const QList<std::pair<QByteArray, QByteArray>>& extra = {});
};
