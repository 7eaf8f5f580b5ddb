// Windows-only host behaviours: console, COM, and the title-bar theme.
#include "host_platform.h"
#include "host_rules.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include <dwmapi.h>
#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <optional>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace {

std::optional<quint32> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<quint32>(value);
}

void applyTheme(HWND window) {
    const auto dark = HostRules::useDarkTitleBar(readAppsUseLightTheme());
    if (!dark)
        return;
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &enable, sizeof(enable));
}

void redirectToConsole() {
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

// Re-reads the theme when the system's colourisation changes, and only then.
class ThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit ThemeFilter(HWND window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const auto* msg = static_cast<MSG*>(message);
        if (msg->hwnd == window_ && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
            applyTheme(window_);
        return false;
    }

private:
    HWND window_;
};

} // namespace

void HostPlatform::prepareProcess() {
    // Started from a console: use it. Under a debugger without one: open one. Otherwise none.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        if (AllocConsole())
            redirectToConsole();
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void HostPlatform::finishProcess() {
    CoUninitialize();
}

void HostPlatform::attachWindow(QWidget* window) {
    const auto handle = reinterpret_cast<HWND>(window->winId());
    applyTheme(handle);
    static ThemeFilter* filter = nullptr;
    if (!filter) {
        filter = new ThemeFilter(handle);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}
