// Peak memory of the API client reading one large JSON answer, as the launcher reads it (debug
// output off). The demo service runs in a child process, so its own copy of the body is not
// counted; the driver prints its peak resident size (VmHWM) before and after the call and how the
// call ended.
//
//   api_answer_memory [--megabytes N] [--endless]
//
// N MiB of JSON (default 50) with a Content-Length; with --endless that JSON repeated for ever,
// without a length.

#include "data/api/api_client.h"
#include "data/api/api_client_creator.h"
#include "data/app_context.h"
#include "data/app_storage.h"
#include "data/encrypted_store.h"
#include "data/key_file_key_provider.h"
#include "dev_server.h"
#include "domain/model/auth.h"
#include "support/dot_env.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

// "VmHWM" or "VmRSS" of this process, in MiB.
double statusMiB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// A catalogue-like JSON array of at least `megabytes` MiB.
QByteArray largeAnswer(int megabytes) {
    const qsizetype size = qsizetype(megabytes) << 20;
    const std::string text(200, 'x');
    QByteArray body = "[";
    body.reserve(size + 1024);
    for (int id = 1; body.size() < size; ++id) {
        if (id > 1)
            body += ',';
        body += QByteArray::fromStdString(nlohmann::ordered_json{
            {"id", id},
            {"name", "Game " + std::to_string(id)},
            {"text", text},
            {"is_favorite", false}}.dump());
    }
    body += ']';
    return body;
}

// The child: serves the answer at GET /v1/large until its standard input closes.
int serve(int megabytes, bool endless) {
    DevServer server;
    ScriptedAnswer answer;
    answer.body = largeAnswer(megabytes);
    // Streamed as it is: compressing tens of megabytes for every request takes the service
    // longer than the client waits.
    if (endless)
        answer.endless = true;
    else
        answer.announcedLength = answer.body.size();
    server.setScriptedAnswer(QStringLiteral("GET"), QStringLiteral("/v1/large"), answer);
    std::cout << server.start().toStdString() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int megabytes = 50;
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--megabytes"));
    if (at > 0 && at + 1 < arguments.size())
        megabytes = arguments.at(at + 1).toInt();
    const bool endless = arguments.contains(QStringLiteral("--endless"));
    if (arguments.contains(QStringLiteral("--serve")))
        return serve(megabytes, endless);

    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList serveArguments{QStringLiteral("--serve"), QStringLiteral("--megabytes"),
                               QString::number(megabytes)};
    if (endless)
        serveArguments << QStringLiteral("--endless");
    service.start(app.applicationFilePath(), serveArguments);
    if (!service.waitForReadyRead(120000)) {
        std::fprintf(stderr, "the demo service did not start\n");
        return 1;
    }
    const QString baseUrl = QString::fromUtf8(service.readLine().trimmed());

    QTemporaryDir folder;
    AppStorage::setStore(std::make_shared<EncryptedStore>(
        folder.filePath(QStringLiteral("settings.store")),
        std::make_shared<KeyFileKeyProvider>(folder.filePath(QStringLiteral("settings.key")))));
    dotenv().loadFromString(u"API_BASE_URL=" + baseUrl + u"\nAPP_ENVIRONMENT=local\n");
    AppContext::setTemporaryAuth(std::make_shared<const Auth>(Auth{QStringLiteral("t")}));

    const double before = statusMiB("VmHWM");
    QString outcome;
    try {
        const ApiResponse response = TestSupport::runTask(
            ApiClientCreator::create()->send(
                {"GET", QStringLiteral("/v1/large"), std::nullopt, std::nullopt, {}}),
            300000);
        outcome = QStringLiteral("status %1, %2 elements")
                      .arg(response.status)
                      .arg(response.json ? qsizetype(response.json->size()) : -1);
    } catch (const std::exception& e) {
        outcome = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
    const double after = statusMiB("VmHWM");
    std::printf("answer %d MiB%s: %s\npeak resident before %.1f MiB, after %.1f MiB (+%.1f)\n",
                megabytes, endless ? " repeated for ever" : "", qPrintable(outcome), before, after,
                after - before);

    AppStorage::setStore(nullptr);
    service.closeWriteChannel();
    service.waitForFinished(10000);
    return 0;
}
