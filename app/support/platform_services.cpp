/*
 * Runs each platform-service check in order and collects one line for every check that fails, also
 * writing that line to stderr. Each check is a callable that returns empty text when the service
 * is bound and an error otherwise. A failure does not stop the later checks.
 */
#include "support/platform_services.h"

#include "support/app_paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sodium.h>

#include <cstdio>
#include <functional>
#include <utility>

QStringList PlatformServices::bind() {
    using Check = std::function<QString()>; // empty text: bound
    const std::pair<const char*, Check> services[] = {
        {"encrypted storage",
         [] {
             // sodium_init returns a negative value only on failure, so a return of 1, which means
             // the library was already started, counts as bound.
             return sodium_init() < 0 ? QStringLiteral("the cryptography library failed to start")
                                      : QString();
         }},
        {"version information",
         [] {
             return QCoreApplication::applicationVersion().isEmpty()
                        ? QStringLiteral("the host set no version")
                        : QString();
         }},
        {"user folders",
         []() -> QString {
             // Calling appDataDir and cacheDir creates those folders, so isDir tells whether the
             // creation worked.
             for (const QString& path : {AppPaths::appDataDir(), AppPaths::cacheDir()}) {
                 if (path.isEmpty())
                     return QStringLiteral("no per-user folder is known");
                 if (!QFileInfo(path).isDir())
                     return QString(u"cannot create " + path);
             }
             return QString();
         }},
        {"url opening", [] { return QString(); }},
    };

    QStringList lines;
    for (const auto& [name, check] : services) {
        const QString error = check();
        if (error.isEmpty())
            continue;
        const QString line =
            u"Failed to bind platform service \"" + QLatin1String(name) + u"\": " + error;
        lines << line;
        // Each line is converted to the local 8-bit encoding for the console, so that paths in it
        // print in that encoding.
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    return lines;
}
