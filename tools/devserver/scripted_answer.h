#pragma once

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>

#include <chrono>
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
};
