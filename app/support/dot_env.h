#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

// The configuration has not been loaded yet (the ".env" asset is read at start-up).
class NotInitializedError : public std::logic_error {
public:
    NotInitializedError() : std::logic_error("NotInitializedError: .env has not been loaded") {}
};

// The ".env" asset could not be read: missing, unreadable or empty.
class EnvFileError : public std::runtime_error {
public:
    explicit EnvFileError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// Reader of the KEY=VALUE configuration asset. Nothing is merged from the process environment.
class DotEnv {
public:
    // Reads the file; throws EnvFileError when it is missing, unreadable or holds no entry.
    void load(const QString& path);
    // For tests and tools: take entries from text instead of a file.
    void loadFromString(const QString& text);
    void clear();

    bool isInitialized() const { return initialized_; }
    // Throws NotInitializedError before a load.
    std::optional<QString> get(const QString& key) const;

    static QHash<QString, QString> parse(const QString& text);

private:
    QHash<QString, QString> values_;
    bool initialized_ = false;
};

// The process-wide configuration.
DotEnv& dotenv();
