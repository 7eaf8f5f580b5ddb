// GLib's headers must come before Qt's: Qt's "signals" keyword macro breaks them. This file is
// therefore built without the precompiled header.
#ifdef TOVALIN_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

#include "data/secret_service_lookup.h"

#ifdef TOVALIN_HAVE_LIBSECRET
#include "support/runtime_library.h"
#endif

namespace SecretServiceLookup {

#ifdef TOVALIN_HAVE_LIBSECRET
namespace {
// libsecret brings GLib's object and I/O libraries with it (a few milliseconds of loading and
// relocation): it is loaded on the worker thread of the first lookup, not with the launcher.
struct Library {
    using Lookup = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
    using Free = void (*)(gchar*);
    using FreeError = void (*)(GError*);

    Lookup lookup = nullptr;
    Free free = nullptr;
    FreeError freeError = nullptr;
    QString problem;
};

const Library& library() {
    static const Library loaded = [] {
        Library result;
        try {
            RuntimeLibrary file(QStringLiteral("secret-1"), 0);
            file.resolve(result.lookup, "secret_password_lookup_sync");
            file.resolve(result.free, "secret_password_free");
            file.resolve(result.freeError, "g_error_free");
        } catch (const std::runtime_error& failure) {
            result.problem = QString::fromStdString(failure.what());
        }
        return result;
    }();
    return loaded;
}

// QtKeychain's schema: its name is not matched, binary data is stored as base64 text with the
// type "base64".
const SecretSchema* keychainSchema() {
    static const SecretSchema schema = {"org.qt.keychain",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}
} // namespace

bool supported() {
    return true;
}

Result readBinaryEntry(const QString& service, const QString& key) {
    const Library& secret = library();
    if (!secret.problem.isEmpty())
        return Result{Answer::Failed, {}, secret.problem};
    const QByteArray user = key.toUtf8();
    const QByteArray server = service.toUtf8();
    GError* error = nullptr;
    gchar* password = secret.lookup(keychainSchema(), nullptr, &error, "user", user.constData(),
                                    "server", server.constData(), "type", "base64", nullptr);
    if (error) {
        Result result{Answer::Failed, {}, QString::fromUtf8(error->message)};
        secret.freeError(error);
        return result;
    }
    if (!password)
        return Result{Answer::NotFound, {}, {}};
    const QByteArray encoded(password);
    secret.free(password);
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Result{Answer::Failed, {}, QStringLiteral("the entry is not base64 text")};
    return Result{Answer::Found, *decoded, {}};
}
#else
bool supported() {
    return false;
}

Result readBinaryEntry(const QString&, const QString&) {
    return Result{Answer::Unsupported, {}, QStringLiteral("built without libsecret")};
}
#endif

} // namespace SecretServiceLookup
