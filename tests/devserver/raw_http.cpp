/*
 * Sends one GET over a plain TCP socket and parses the returned bytes by hand. get writes the
 * request, reads until the server closes the connection or 20 seconds pass, splits the head from
 * the body at the first blank line, and joins the chunks with dechunk when the answer is chunked.
 * Header lookups ignore case.
 */
#include "raw_http.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

QByteArray RawHttp::Answer::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RawHttp::Answer::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {
// Joins the chunks of a chunked body; `last` tells whether the final empty chunk was there.
QByteArray dechunk(const QByteArray& raw, bool& last) {
    // For "3\r\nabc\r\n0\r\n\r\n" the first line ends at index 1, size 3 takes "abc", at moves to
    // 1+2+3+2=8, then size 0 sets last and returns "abc".
    QByteArray body;
    qsizetype at = 0;
    last = false;
    for (;;) {
        const qsizetype lineEnd = raw.indexOf("\r\n", at);
        if (lineEnd < 0)
            return body;
        bool ok = false;
        // Chunk sizes are hexadecimal; a size line that is not hex ends the body with last still
        // false.
        const qsizetype size = raw.mid(at, lineEnd - at).trimmed().toLongLong(&ok, 16);
        if (!ok)
            return body;
        if (size == 0) {
            last = true;
            return body;
        }
        body += raw.mid(lineEnd + 2, size);
        // A chunk cut short keeps the bytes that did arrive and stops, leaving last false.
        if (lineEnd + 2 + size > raw.size())
            return body;
        at = lineEnd + 2 + size + 2;
    }
}
} // namespace

RawHttp::Answer RawHttp::get(quint16 port, const QString& target,
                             const QList<std::pair<QByteArray, QByteArray>>& extra) {
    Answer answer;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return answer;
    QByteArray request =
        "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + "Connection: close\r\n";
    for (const auto& [name, value] : extra)
        request += name + ": " + value + "\r\n";
    socket.write(request + "\r\n");
    QByteArray raw;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // The loop ends when nothing is buffered and no more bytes arrive before the deadline or
        // the peer closes; closed records whether the socket had disconnected by then.
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            answer.closed = socket.state() != QAbstractSocket::ConnectedState;
            break;
        }
        raw += socket.readAll();
    }
    // Collects any bytes that came in with the final wait.
    raw += socket.readAll();

    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    // Without a blank line after the head, the answer keeps status 0, no headers and no body.
    if (headEnd < 0)
        return answer;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    // The status is the second space-separated field, so "HTTP/1.1 206 Partial Content" gives 206.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    answer.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line without a colon, or one that starts with a colon, is skipped.
        if (colon > 0)
            answer.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    const QByteArray body = raw.mid(headEnd + 4);
    if (answer.header("Transfer-Encoding").contains("chunked"))
        answer.body = dechunk(body, answer.lastChunkSeen);
    else
        answer.body = body;
    return answer;
}
