#pragma once

#include <QByteArray>
#include <QString>

// Direct, blocking read of an entry that QtKeychain stored as binary data in the desktop's
// Secret Service (the same schema and attributes, so entries written by either are found).
// Made for a worker thread: the start-up asks for the settings key while the UI thread prepares
// the first frame, instead of doing QtKeychain's round trips on the UI thread.
namespace SecretServiceLookup {

enum class Answer {
    Found,       // data holds the entry's bytes
    NotFound,    // the service answered and has no such entry
    Failed,      // no service, a locked collection, a damaged entry, ...: reason says which
    Unsupported, // built without libsecret (Windows, macOS)
};

struct Result {
    Answer answer;
    QByteArray data;
    QString reason;
};

// Whether this build can read the Secret Service directly.
bool supported();

// Blocks until the service answers. Safe on any thread.
Result readBinaryEntry(const QString& service, const QString& key);

} // namespace SecretServiceLookup
