// Rewrites one entry of a settings store as fast as it can, printing the number of every write
// that completed: until it is killed (a kill during a write must leave a complete store), or for
// ROUNDS writes (several writers on one store must keep each other's entries).
//
//   store_writer STORE_FILE KEY_FILE PAYLOAD_CHARS [ENTRY ROUNDS]

#include "data/encrypted_store.h"
#include "data/key_file_key_provider.h"
#include "support/task_runner.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {
QCoro::Task<void> writeRounds(std::shared_ptr<EncryptedStore> store, qsizetype payloadChars,
                              QString entry, qint64 rounds) {
    for (qint64 round = 0; rounds < 0 || round < rounds; ++round) {
        const QString number = QString::number(round);
        // The number at both ends lets a reader tell a value pieced together from two writes.
        const QString value = number + u':' + QString(payloadChars, u'x') + u':' + number;
        co_await store->write(entry, value);
        std::printf("%lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 6) {
        std::fprintf(stderr,
                     "usage: store_writer STORE_FILE KEY_FILE PAYLOAD_CHARS [ENTRY ROUNDS]\n");
        return 2;
    }
    const QString entry = args.size() == 6 ? args.at(4) : QStringLiteral("entry");
    const qint64 rounds = args.size() == 6 ? args.at(5).toLongLong() : -1;
    auto store = std::make_shared<EncryptedStore>(args.at(1),
                                                  std::make_shared<KeyFileKeyProvider>(args.at(2)));
    TestSupport::runTask(writeRounds(store, args.at(3).toLongLong(), entry, rounds),
                         24 * 3600 * 1000);
    return 0;
}
