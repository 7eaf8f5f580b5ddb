#pragma once

class QWidget;

// What differs per operating system. Windows: console attach or alloc, COM, the title-bar theme
// from "AppsUseLightTheme". Elsewhere these do nothing.
namespace HostPlatform {
// Before QApplication exists.
void prepareProcess();
// After the event loop ended.
void finishProcess();
// Once the native window exists; also re-applies the theme when the system's colours change.
void attachWindow(QWidget* window);
} // namespace HostPlatform
