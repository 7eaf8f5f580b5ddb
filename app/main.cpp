#include "module_api.h"

#include <QWidget>

extern "C" Q_DECL_EXPORT QWidget* tovalin_create_root_view(const TovalinHostInterface* host) {
    auto* root = new QWidget;
    if (host && host->onFirstFrame)
        host->onFirstFrame(host->userData);
    return root;
}
