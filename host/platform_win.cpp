// Windows-only host behaviours: console, COM, and the title-bar theme.
#include "host_platform.h"
#include "host_rules.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include <dwmapi.h>
#include <objbase.h>

#include <QFileInfo>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <optional>
#include <vector>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace {

// Any failure to read the DWORD (missing key or value, or a value of another type, which
// RRF_RT_REG_DWORD rejects) gives nullopt, and useDarkTitleBar then leaves the title bar as it is.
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

// Both answers are written, FALSE as well as TRUE, so a switch back to the light theme also takes
// effect.
void applyTheme(HWND window) {
    const auto dark = HostRules::useDarkTitleBar(readAppsUseLightTheme());
    if (!dark)
        return;
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &enable, sizeof(enable));
}

// Reopens the C streams on the newly allocated console; sync_with_stdio keeps std::cout and
// std::cerr going through those streams.
void redirectToConsole() {
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

// One text of the version resource's first translation, or empty.
QString versionText(const std::vector<char>& block, const wchar_t* name) {
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT size = 0;
    // The size check makes sure at least one language and code-page pair exists before
    // translations[0] is read.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &size) ||
        size < sizeof(Translation))
        return {};
    // Language 0x0409 with code page 0x04B0 and name CompanyName gives
    // "\StringFileInfo\040904b0\CompanyName".
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
             translations[0].codePage, name);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &length) || !value)
        return {};
    // The length counts the closing zero when there is one.
    while (length > 0 && value[length - 1] == L'\0')
        --length;
    return QString::fromWCharArray(value, static_cast<qsizetype>(length)).trimmed();
}

// Characters a Windows folder name cannot hold become "_"; "." or ".." alone too.
QString folderSafe(QString name) {
    // Control characters and the reserved characters are replaced one for one, so "A/B: C" becomes
    // "A_B_ C".
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = u'_';
    }
    // Trailing dots and spaces are removed, so "." or ".." ends up empty and identity() falls back
    // to the executable's name.
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name;
}

// Re-reads the theme when the system's colourisation changes, and only then.
class ThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit ThemeFilter(HWND window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // Always returns false, so Qt still handles every message itself.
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
    // finishProcess pairs this with CoUninitialize after the window is destroyed.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void HostPlatform::finishProcess() {
    CoUninitialize();
}

void HostPlatform::attachWindow(QWidget* window) {
    const auto handle = reinterpret_cast<HWND>(window->winId());
    applyTheme(handle);
    // The filter is installed once per process and keeps the first window's handle, so only that
    // window follows later theme changes.
    static ThemeFilter* filter = nullptr;
    if (!filter) {
        filter = new ThemeFilter(handle);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

HostIdentity HostPlatform::identity() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the path was truncated. A 300-character path
        // first returns 260, the buffer grows to 520, and the second call returns 300.
        if (length < path.size())
            break;
        path.resize(path.size() * 2);
    }
    const QString program = QString::fromWCharArray(path.data());
    HostIdentity identity;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &handle);
    if (size > 0) {
        std::vector<char> block(size);
        if (GetFileVersionInfoW(path.data(), 0, size, block.data())) {
            // Company and product names become per-user folder names, so they are made
            // folder-safe; the version is not.
            identity.companyName = folderSafe(versionText(block, L"CompanyName"));
            identity.productName = folderSafe(versionText(block, L"ProductName"));
            identity.productVersion = versionText(block, L"ProductVersion");
        }
    }
    if (identity.productName.isEmpty())
        identity.productName = folderSafe(QFileInfo(program).completeBaseName());
    return identity;
}
