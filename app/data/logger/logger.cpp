/*
 * Frames each log event as a boxed block of lines and hands it to an output when the filter admits
 * its level. The static format builds the text, and passes also refuses when the output or the
 * filter is empty. The console logger writes to stderr and the forwarding one to ApiOutput;
 * resetLoggers restores both with the development filter.
 */
#include "data/logger/logger.h"

#include "data/logger/api_output.h"

#include "support/dot_env.h"

#include <QDateTime>
#include <QStringList>

#include <cstdio>

namespace {
// Count of rule characters after the corner, so each horizontal line is 101 characters wide.
constexpr int kFrameWidth = 100;

QString levelName(Logger::Level level) {
    switch (level) {
    case Logger::Level::Debug:
        return QStringLiteral("DEBUG");
    case Logger::Level::Info:
        return QStringLiteral("INFO");
    case Logger::Level::Error:
        return QStringLiteral("ERROR");
    }
    return {};
}

void appendBlock(QStringList& lines, const QString& text) {
    // Each line of a multi-line text gets its own bar prefix, so "a\nb" becomes the two lines "│
    // a" and "│ b".
    const auto blockLines = text.split(u'\n');
    for (const QString& line : blockLines)
        lines << u"│ " + line;
}
} // namespace

Logger::Logger(Output output, Filter filter)
    : output_(std::move(output)), filter_(std::move(filter)) {}

void Logger::debug(const QString& message, const std::optional<QString>& error,
                   const std::optional<QString>& stackTrace) {
    log(Level::Debug, message, error, stackTrace);
}

void Logger::info(const QString& message, const std::optional<QString>& error,
                  const std::optional<QString>& stackTrace) {
    log(Level::Info, message, error, stackTrace);
}

void Logger::error(const QString& message, const std::optional<QString>& error,
                   const std::optional<QString>& stackTrace) {
    log(Level::Error, message, error, stackTrace);
}

bool Logger::passes(Level level) const {
    // An empty std::function throws when called, so an unset filter or output blocks every event
    // instead.
    return filter_ && output_ && filter_(level);
}

void Logger::log(Level level, const QString& message, const std::optional<QString>& error,
                 const std::optional<QString>& stackTrace) {
    if (!passes(level))
        return;
    output_(level, format(level, message, error, stackTrace));
}

QString Logger::format(Level level, const QString& message, const std::optional<QString>& error,
                       const std::optional<QString>& stackTrace) {
    const QString rule = QString(kFrameWidth, u'─');
    const QString divider = QString(kFrameWidth, u'┄');
    QStringList lines;
    lines << u"┌" + rule;
    lines << u"│ " + levelName(level) + u"  " +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    lines << u"├" + divider;
    appendBlock(lines, message);
    // An error or stack trace that is empty is left out, together with its divider.
    if (error && !error->isEmpty()) {
        lines << u"├" + divider;
        appendBlock(lines, *error);
    }
    if (stackTrace && !stackTrace->isEmpty()) {
        lines << u"├" + divider;
        appendBlock(lines, *stackTrace);
    }
    lines << u"└" + rule;
    // The trailing newline ends the block, so the next event written to stderr starts on a fresh
    // line.
    return lines.join(u'\n') + u'\n';
}

Logger::Output Logger::consoleOutput() {
    return [](Level, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    };
}

bool Logger::isDevelopmentConfiguration() {
    const DotEnv& env = dotenv();
    if (!env.isInitialized())
        return false;
    return env.get(QStringLiteral("APP_DEVELOPMENT_LOGGING")) == QStringLiteral("true");
}

Logger::Filter Logger::developmentFilter() {
    // The configuration is read at each event, not when the filter is made, so a .env loaded later
    // takes effect.
    return [](Level) { return isDevelopmentConfiguration(); };
}

Logger& log() {
    // Made on the first call; the default filter argument gives it developmentFilter.
    static Logger instance(Logger::consoleOutput());
    return instance;
}

Logger& apiOutput() {
    static Logger instance(ApiOutput{});
    return instance;
}

void resetLoggers() {
    log().setOutput(Logger::consoleOutput());
    log().setFilter(Logger::developmentFilter());
    apiOutput().setOutput(ApiOutput{});
    apiOutput().setFilter(Logger::developmentFilter());
}
