/*
 * Parses KEY=VALUE text into a hash and keeps it in one process-wide DotEnv, and get refuses to
 * answer until load or loadFromString has run. load replaces the values only after the whole file
 * has parsed into at least one entry, so a failed reload keeps the earlier values.
 */
#include "support/dot_env.h"

#include <QFile>

DotEnv& dotenv() {
    static DotEnv instance;
    return instance;
}

QHash<QString, QString> DotEnv::parse(const QString& text) {
    QHash<QString, QString> values;
    const auto lines = text.split(u'\n');
    // Trimming each line also removes the carriage return of CRLF files, and blank lines and lines
    // starting with # are skipped.
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // mid(7) drops the seven characters of "export ".
        if (line.startsWith(QLatin1String("export ")))
            line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // A line with no '=' gives -1 and a line that starts with '=' gives 0, which would be an
        // empty key, so both are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // One pair of matching outer quotes is stripped, so "a b" in quotes gives a b. Mismatched
        // quotes and a lone quote character stay, and escapes are left as they are.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // A key that appears again overwrites its earlier value.
        values.insert(key, value);
    }
    return values;
}

void DotEnv::load(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw EnvFileError(u"The configuration file " + path + u" does not exist.");
    if (!file.open(QIODevice::ReadOnly))
        throw EnvFileError(u"The configuration file " + path + u" cannot be read: " +
                           file.errorString());
    auto values = parse(QString::fromUtf8(file.readAll()));
    if (values.isEmpty())
        throw EnvFileError(u"The configuration file " + path + u" is empty.");
    values_ = std::move(values);
    initialized_ = true;
}

void DotEnv::loadFromString(const QString& text) {
    // Unlike load, this accepts text with no entries and still marks the store as initialised.
    values_ = parse(text);
    initialized_ = true;
}

void DotEnv::clear() {
    values_.clear();
    initialized_ = false;
}

std::optional<QString> DotEnv::get(const QString& key) const {
    if (!initialized_)
        throw NotInitializedError();
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}
