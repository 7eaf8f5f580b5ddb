#pragma once

// The one C entry point between the host program and the application module (data/app.so).
// The host resolves it by name, hands over its arguments and the asset folder, and receives the
// module's root view, which it places in its main window. The module calls back once its first
// screen is built; only then does the host show the window.

#include <QtGlobal>

class QWidget;

extern "C" {

struct TovalinHostInterface {
    // Absolute path of the asset folder (".env", catalogues, images, fonts).
    const char* assetsPath;
    // Arguments without the program path, UTF-8.
    int argc;
    const char* const* argv;
    // Called once on the UI thread when the module's first screen is ready.
    void (*onFirstFrame)(void* userData);
    void* userData;
};

// Returns the module's root view, or null when it cannot be created. The host owns the view and
// deletes it when the window closes; the module treats that as being detached.
typedef QWidget* (*TovalinCreateRootViewFn)(const TovalinHostInterface* host);

#define TOVALIN_MODULE_ENTRY "tovalin_create_root_view"
}
