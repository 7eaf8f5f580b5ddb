#pragma once

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

// An answer a test puts in place of the service's own for one method and path.
struct ScriptedAnswer {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    std::chrono::milliseconds delay{0};
    QList<std::pair<QByteArray, QByteArray>> headers;
    // How many requests it answers before the service answers again; negative: all of them.
    int times = -1;

    // Hostile bodies, written while they are sent rather than held whole. Any of these sends the
    // answer uncompressed (a compressor would hold trickled bytes back) and, after `body`, keeps
    // its connection only as long as the body lasts.
    //
    // `body` repeated for ever, chunked without a length; the client has to give up.
    bool endless = false;
    // One byte of the body every `trickle` instead of all at once (the first one at once).
    std::chrono::milliseconds trickle{0};
    // Announced as the Content-Length instead of the body's true size. The body is sent as it is
    // and the connection closed, so a length above the body's is a body cut short.
    std::optional<qint64> announcedLength;

    bool streamed() const { return endless || trickle.count() > 0 || announcedLength; }

    static ScriptedAnswer json(int status, const nlohmann::ordered_json& body) {
        ScriptedAnswer answer;
        answer.status = status;
        const std::string text = body.dump();
        answer.body = QByteArray(text.data(), qsizetype(text.size()));
        return answer;
    }

    // An error body of the service's shape: {"message", "error_code", "display_message"}.
    static ScriptedAnswer error(int status, const std::string& message,
                                const nlohmann::ordered_json& errorCode = nullptr,
                                const nlohmann::ordered_json& displayMessage = nullptr) {
        nlohmann::ordered_json body;
        body["message"] = message;
        body["error_code"] = errorCode;
        body["display_message"] = displayMessage;
        return json(status, body);
    }

    // `levels` nested arrays ("[[[...]]]") or, with `objects`, nested objects
    // ({"a":{"a":...{}}}): well-formed JSON deep enough to exhaust a reader that recurses.
    static ScriptedAnswer deep(int levels, bool objects = false) {
        ScriptedAnswer answer;
        const QByteArray open = objects ? "{\"a\":" : "[";
        QByteArray body;
        body.reserve(levels * (open.size() + 1) + 2);
        for (int level = 1; level < levels; ++level)
            body += open;
        body += objects ? "{}" : "[]";
        body += QByteArray(levels - 1, objects ? '}' : ']');
        answer.body = body;
        return answer;
    }
};
