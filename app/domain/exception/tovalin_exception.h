#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The system's own failures. The central handler dispatches on the exact class (typeid), so a
// subclass is never taken for its base.
class TovalinException : public std::exception {
public:
    TovalinException(std::optional<QString> errorCode = std::nullopt,
                     std::optional<QString> displayMessage = std::nullopt,
                     std::optional<QString> message = std::nullopt);

    const std::optional<QString>& errorCode() const { return errorCode_; }
    const std::optional<QString>& displayMessage() const { return displayMessage_; }
    const std::optional<QString>& message() const { return message_; }

    // What an alert shows: the error code on its own line when there is one, above the display
    // text, or the generic text when there is none.
    QString alertMessage() const;

    // The exception's class name, as the text form and the log entry name it.
    virtual QString className() const { return QStringLiteral("TovalinException"); }
    // Class name and the three texts; never holds a token.
    QString toString() const;
    const char* what() const noexcept override;

private:
    std::optional<QString> errorCode_;
    std::optional<QString> displayMessage_;
    std::optional<QString> message_;
    mutable std::string what_;
};

#define TOVALIN_DECLARE_EXCEPTION(Name)                                                            \
    class Name : public TovalinException {                                                         \
    public:                                                                                        \
        using TovalinException::TovalinException;                                                  \
        QString className() const override { return QStringLiteral(#Name); }                       \
    };

TOVALIN_DECLARE_EXCEPTION(ValidationException)
TOVALIN_DECLARE_EXCEPTION(UnauthorizedException)
TOVALIN_DECLARE_EXCEPTION(PolicyNotApprovedException)
TOVALIN_DECLARE_EXCEPTION(ProfileNotRegisteredException)
TOVALIN_DECLARE_EXCEPTION(MaintenanceException)
TOVALIN_DECLARE_EXCEPTION(NotFoundException)

#undef TOVALIN_DECLARE_EXCEPTION
