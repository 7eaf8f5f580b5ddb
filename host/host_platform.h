#pragma once

#include <QString>

class QWidget;

// Who the launcher is: the module takes its version and the names of its per-user folders from
// these (QCoreApplication's organisation, application name and version).
struct HostIdentity {
    QString companyName;
    QString productName;
    QString productVersion;
};

// What differs per operating system. Windows: console attach or alloc, COM, the title-bar theme
// from "AppsUseLightTheme". Elsewhere these do nothing.
namespace HostPlatform {
// Before QApplication exists.
void prepareProcess();
// After the event loop ended.
void finishProcess();
// Once the native window exists; also re-applies the theme when the system's colours change.
void attachWindow(QWidget* window);
// Windows: from the host's version resource; elsewhere: built in. Both are made from one source.
HostIdentity identity();
} // namespace HostPlatform
