/*
 * Turns a failure nobody handled into an error entry for the platform's log, then into an alert or
 * a move to another screen, chosen by the failure's exact class. Installation and platform-update
 * failures wrap a cause: installFailureReason rethrows it and maps it to a localized reason shown
 * below the headline. Failures with no user message of their own are also written with a stack
 * trace through logUnexpected. The log client lives in one function-local static, created on first
 * need by client() and forgotten only by resetForTesting.
 */
#include "exception_handler.h"

#include "data/api/api_client_creator.h"
#include "data/api/services/logging_service.h"
#include "data/logger/logger.h"
#include "domain/exception/file_system_exception.h"
#include "domain/exception/game_install_exception.h"
#include "domain/exception/insufficient_space_exception.h"
#include "domain/exception/package_exception.h"
#include "domain/exception/platform_update_exception.h"
#include "domain/exception/proxy_exception.h"
#include "domain/exception/service_unreachable_exception.h"
#include "domain/exception/tovalin_exception.h"
#include "domain/exception/transport_exception.h"
#include "l10n/s.h"
#include "navigation_service.h"
#include "router.h"
#include "support/async.h"
#include "support/stack_trace.h"
#include "utils.h"

#include <QUrlQuery>

#include <algorithm>
#include <typeinfo>

namespace {

// A function-local static, so the slot exists before the first failure is handled; client() fills
// it and resetForTesting empties it.
std::shared_ptr<LoggingService>& clientStorage() {
    static std::shared_ptr<LoggingService> client;
    return client;
}

// The log request's own failure is swallowed: it must not come back to the handler.
QCoro::Task<void> sendQuietly(std::shared_ptr<LoggingService> client, Json body) {
    try {
        co_await client->log(std::move(body));
    } catch (...) {
    }
}

// The alert is shown over Router's current page.
void alert(const QString& text) {
    utils::showAlert(text, Router::instance().currentPage());
}

// Called only where a failure has no dedicated message for the user; log() and apiOutput() receive
// the same text and stack.
void logUnexpected(const QString& failure) {
    const QString stack = StackTrace::current(2);
    log().error(QStringLiteral("Unhandled failure"), failure, stack);
    apiOutput().error(QStringLiteral("Unhandled failure"), failure, stack);
}

// "1.24 GB", "350 MB": decimal units, as disks are sold; rounded up or down to the figure shown.
QString sizeText(qint64 bytes, bool roundUp) {
    // A negative count is treated as zero and gives "0 MB".
    bytes = std::max<qint64>(bytes, 0);
    const auto rounded = [bytes, roundUp](qint64 unit) {
        // With 1,240,000,001 bytes and unit 10,000,000, rounding up gives 125 and rounding down
        // gives 124, so "1.25 GB" against "1.24 GB".
        return roundUp ? (bytes + unit - 1) / unit : bytes / unit;
    };
    // From 1,000,000,000 bytes the text is in GB with two decimals; below that it is whole MB,
    // e.g. 350,000,000 gives "350 MB".
    if (bytes >= 1'000'000'000) {
        const qint64 hundredths = rounded(10'000'000);
        return QStringLiteral("%1.%2 GB")
            .arg(hundredths / 100)
            .arg(int(hundredths % 100), 2, 10, QChar(u'0'));
    }
    return QString::number(rounded(1'000'000)) + u" MB";
}

// What is needed is rounded up and what is free down, so the two never read alike when the
// space is short.
QString spaceText(const InsufficientSpaceException& failure) {
    return S::current().error__insufficient_space(sizeText(failure.neededBytes(), true),
                                                  sizeText(failure.availableBytes(), false));
}

// A request that failed at the proxy, in the user's words: the proxy is named, so that whoever
// looks after the facility's network knows where to look.
QString proxyFailureText(const QString& proxyHost, bool credentialsRefused) {
    return credentialsRefused ? S::current().error__proxy_credentials_refused(proxyHost)
                              : S::current().error__proxy_failed(proxyHost);
}

// Why an installation (of a game, or of the launcher's new version: `release`) failed, in the
// user's words; unexpected causes are logged in full.
QString installFailureReason(std::exception_ptr cause, const QString& text, bool release = false) {
    // Rethrowing is how an exception_ptr is sorted by type. The handlers are tried top to bottom,
    // and the first that matches wins.
    try {
        std::rethrow_exception(cause);
    } catch (const InsufficientSpaceException& failure) {
        return spaceText(failure);
    } catch (const ProxyException& failure) {
        return proxyFailureText(failure.proxyHost(), failure.credentialsRefused());
    } catch (const TransportException&) {
        return S::current().error__download_interrupted();
    } catch (const PackageException&) {
        return release ? S::current().error__release_broken()
                       : S::current().error__package_broken();
    } catch (const PackageWithoutProgramException&) {
        return S::current().error__package_no_program();
    } catch (const TovalinException& failure) {
        // The launcher's own refusals carry their text; its subclasses are unexpected here.
        if (typeid(failure) == typeid(TovalinException))
            return failure.alertMessage();
        logUnexpected(text);
        return S::current().error__unknown();
    } catch (const InstallationBusyException&) {
        return S::current().error__game_busy();
    } catch (const InstallationInUseException&) {
        return S::current().error__game_in_use();
    } catch (const FileSystemException& failure) {
        // The failure's own text is shown, but it is still logged as unexpected.
        logUnexpected(text);
        return failure.text();
    } catch (...) {
        logUnexpected(text);
        return S::current().error__unknown();
    }
}
} // namespace

QString ExceptionHandler::textForm(std::exception_ptr error) {
    return Async::describe(error);
}

void ExceptionHandler::resetForTesting() {
    clientStorage().reset();
}

std::shared_ptr<LoggingService> ExceptionHandler::client() {
    auto& client = clientStorage();
    // A failed creation leaves the slot null, so every later call tries again until creation
    // succeeds.
    if (!client) {
        try {
            client = LoggingService::create(ApiClientCreator::create());
        } catch (...) {
            client.reset();
        }
    }
    return client;
}

void ExceptionHandler::sendLogEntry(const QString& message) {
    const auto service = client();
    if (!service)
        return;
    Json body = Json::object();
    body["level"] = "error";
    body["message"] = message.toStdString();
    // The returned task is not kept, so this returns without waiting for the request.
    sendQuietly(service, std::move(body));
}

void ExceptionHandler::handleException(std::exception_ptr error) {
    if (!error)
        return;
    // Computed once: the same text goes into the log entry and into any logUnexpected call below.
    const QString text = textForm(error);
    // Without a log client (no configuration) nothing is logged and nothing is shown.
    if (!client())
        return;
    // Sent before the screen check, so a failure raised before the first screen exists is still
    // logged.
    sendLogEntry(text);

    NavigationService& navigation = navigationService();
    // Without a navigation context there is no screen to show an alert on or to move from, so only
    // the log entry goes out.
    if (!navigation.hasContext())
        return;

    try {
        std::rethrow_exception(error);
    } catch (const TovalinException& failure) {
        // The comparison is by exact class, so a subclass never falls into its base class's branch
        // and reaches the final else.
        const std::type_info& type = typeid(failure);
        if (type == typeid(ValidationException))
            alert(failure.message().value_or(QString()));
        else if (type == typeid(UnauthorizedException))
            navigation.navigateTo(QStringLiteral("/login"));
        else if (type == typeid(PolicyNotApprovedException))
            navigation.navigateTo(QStringLiteral("/check-policy"));
        else if (type == typeid(ProfileNotRegisteredException))
            navigation.navigateTo(QStringLiteral("/profile?isFirstLogin=true"));
        else if (type == typeid(MaintenanceException))
            navigation.navigateTo(QStringLiteral("/maintenance"));
        else if (type == typeid(TovalinException))
            alert(failure.alertMessage());
        else {
            // NotFoundException and any other subclass: unexpected here.
            logUnexpected(text);
            alert(S::current().error__unknown());
        }
    } catch (const GameInstallException& failure) {
        // The headline and the reason are joined by a newline, e.g. the game's install-failed line
        // followed by the space text.
        alert(S::current().error__game_install_failed(failure.gameName()) + u'\n' +
              installFailureReason(failure.cause(), text));
    } catch (const PlatformUpdateException& failure) {
        alert(S::current().error__platform_update_failed() + u'\n' +
              installFailureReason(failure.cause(), text, true));
    } catch (const InsufficientSpaceException& failure) {
        alert(spaceText(failure));
    } catch (const ServiceUnreachableException& failure) {
        // Without a proxy the plain route is used. With one, the host goes into the query, plus
        // credentials=refused when the proxy refused the user name and password.
        if (failure.proxyHost().isEmpty()) {
            navigation.navigateTo(QStringLiteral("/unreachable"));
        } else {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("proxy"), failure.proxyHost());
            if (failure.credentialsRefused())
                query.addQueryItem(QStringLiteral("credentials"), QStringLiteral("refused"));
            navigation.navigateTo(u"/unreachable?" + query.toString(QUrl::FullyEncoded));
        }
    } catch (const ProxyException& failure) {
        alert(proxyFailureText(failure.proxyHost(), failure.credentialsRefused()));
    } catch (const FileSystemException& failure) {
        logUnexpected(text);
        // Only these two kinds show the exception's own text; every other kind shows the generic
        // unknown-error message.
        const bool ownText = failure.kind() == FileSystemException::Kind::General ||
                             failure.kind() == FileSystemException::Kind::AccessDenied;
        alert(ownText ? failure.text() : S::current().error__unknown());
    } catch (...) {
        logUnexpected(text);
        alert(S::current().error__unknown());
    }
}
