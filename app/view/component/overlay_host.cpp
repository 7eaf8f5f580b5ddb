#include "view/component/overlay_host.h"

#include "app.h"

#include <QWidget>

QWidget* OverlayHost::of(QWidget* context) {
    if (!context)
        return nullptr;
    // A popup's parent chain leads back into the main window; stop at the first window so an
    // overlay asked for by a separate window stays on it.
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* app = qobject_cast<App*>(widget))
            return app;
        if (widget->isWindow())
            break;
    }
    return context->window();
}
