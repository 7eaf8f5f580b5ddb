/*
 * Renders the system's failures as alert text, as a log line naming the concrete class, and as
 * what().
 */
#include "domain/exception/tovalin_exception.h"

#include "l10n/s.h"

#include <QStringList>

namespace {
// Quoting present texts and writing null for absent ones keeps an empty value apart from a missing
// one.
QString optionalText(const std::optional<QString>& value) {
    return value ? u'"' + *value + u'"' : QStringLiteral("null");
}
} // namespace

TovalinException::TovalinException(std::optional<QString> errorCode,
                                   std::optional<QString> displayMessage,
                                   std::optional<QString> message)
    : errorCode_(std::move(errorCode)), displayMessage_(std::move(displayMessage)),
      message_(std::move(message)) {}

QString TovalinException::alertMessage() const {
    QStringList lines;
    if (errorCode_)
        lines << *errorCode_;
    lines << displayMessage_.value_or(S::current().error__unknown());
    return lines.join(u'\n');
}

QString TovalinException::toString() const {
    return className() + u"(errorCode: " + optionalText(errorCode_) + u", displayMessage: " +
           optionalText(displayMessage_) + u", message: " + optionalText(message_) + u')';
}

const char* TovalinException::what() const noexcept {
    // what() is noexcept, so a failure while building the text falls back to the base name; the
    // returned pointer stays valid only until the next call rewrites what_.
    try {
        what_ = toString().toStdString();
    } catch (...) {
        return "TovalinException";
    }
    return what_.c_str();
}
