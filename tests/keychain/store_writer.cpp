// Rewrites one entry of a settings store as fast as it can until it is killed, printing the number
// of every write that completed. Used to show that a kill during a write leaves a complete store.
//
//   store_writer STORE_FILE KEY_FILE PAYLOAD_CHARS

#include "data/encrypted_store.h"
#include "data/key_file_key_provider.h"
#include "support/task_runner.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {
QCoro::Task<void> writeForever(std::shared_ptr<EncryptedStore> store, qsizetype payloadChars) {
    for (qint64 round = 0;; ++round) {
        const QString number = QString::number(round);
        // The number at both ends lets a reader tell a value pieced together from two writes.
        const QString value = number + u':' + QString(payloadChars, u'x') + u':' + number;
        co_await store->write(QStringLiteral("entry"), value);
        std::printf("%lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: store_writer STORE_FILE KEY_FILE PAYLOAD_CHARS\n");
        return 2;
    }
    auto store = std::make_shared<EncryptedStore>(args.at(1),
                                                  std::make_shared<KeyFileKeyProvider>(args.at(2)));
    TestSupport::runTask(writeForever(store, args.at(3).toLongLong()), 24 * 3600 * 1000);
    return 0;
}
