#include "app_main.h"
#include "module_api.h"
#include "startup_trace.h"

#include <QString>

// The module entry the host resolves by name. The arguments are handed over but not used.
extern "C" Q_DECL_EXPORT QWidget* tovalin_create_root_view(const TovalinHostInterface* host) {
    StartupTrace::mark("module entry");
    if (!host || !host->assetsPath)
        return nullptr;
    StartOptions options;
    options.assetsDir = QString::fromUtf8(host->assetsPath);
    if (host->onFirstFrame) {
        auto callback = host->onFirstFrame;
        void* userData = host->userData;
        options.onFirstFrame = [callback, userData] { callback(userData); };
    }
    return appMain(std::move(options));
}
