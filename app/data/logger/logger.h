#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Development logger: a framed multi-line layout of level, time, message, failure and call stack.
// Events pass only in a development configuration (see isDevelopmentConfiguration); in the
// delivered configuration nothing reaches the output, though callers still compose messages.
class Logger {
public:
    enum class Level { Debug, Info, Error };
    using Output = std::function<void(Level, const QString& framedText)>;
    using Filter = std::function<bool(Level)>;

    explicit Logger(Output output, Filter filter = developmentFilter());

    void debug(const QString& message, const std::optional<QString>& error = std::nullopt,
               const std::optional<QString>& stackTrace = std::nullopt);
    void info(const QString& message, const std::optional<QString>& error = std::nullopt,
              const std::optional<QString>& stackTrace = std::nullopt);
    void error(const QString& message, const std::optional<QString>& error = std::nullopt,
               const std::optional<QString>& stackTrace = std::nullopt);
    void log(Level level, const QString& message, const std::optional<QString>& error,
             const std::optional<QString>& stackTrace);
    // Whether an event of `level` reaches the output now; a caller whose message is costly to
    // compose asks first.
    bool passes(Level level) const;

    void setOutput(Output output) { output_ = std::move(output); }
    void setFilter(Filter filter) { filter_ = std::move(filter); }

    static QString format(Level level, const QString& message, const std::optional<QString>& error,
                          const std::optional<QString>& stackTrace);
    static Output consoleOutput();
    // Passes every event when the ".env" asset has "APP_DEVELOPMENT_LOGGING=true"; nothing
    // otherwise (also before the asset is loaded).
    static Filter developmentFilter();
    static bool isDevelopmentConfiguration();

private:
    Output output_;
    Filter filter_;
};

// The console logger.
Logger& log();
// The forwarding logger; its output hands passing events to the platform's log endpoint.
Logger& apiOutput();
// Tests: restore both loggers to their delivered set-up.
void resetLoggers();
