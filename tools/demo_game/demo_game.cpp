// tovalin_demo_game: the stand-in game of the demo service's packages for a Windows launcher.
//
// Writes its arguments (the program path left out) as UTF-8, one per line, to "arguments.txt"
// beside its .exe, then waits TOVALIN_DEMO_GAME_SECONDS seconds when that is set, and ends with
// the code in TOVALIN_DEMO_GAME_EXIT_CODE, else the one in "exit_code.txt" beside its .exe, else
// 0. A value that is not a number is reported on standard error and ends the game with code 1.
// While it waits, a helper runs beside it as a game's own helpers do: a second copy of the
// program, started with the one argument "--helper", which only waits as long.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {
// An unexpected value: said on standard error, as a game's own exit codes are the test's.
constexpr int failureCode = 1;

std::string utf8(const wchar_t* text, int length) {
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string utf8(const std::wstring& text) {
    return utf8(text.data(), int(text.size()));
}

// The folder of this program, with its trailing separator.
std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A full buffer may hold a truncated path: try a larger one.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::optional<std::wstring> environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length >= size)
        return std::nullopt;
    value.resize(length);
    return value;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        bytes.empty() || (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                          written == bytes.size());
    return CloseHandle(file) && ok;
}

// The whole file, or nothing when it does not exist.
std::optional<std::string> readFile(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        bytes.append(buffer, count);
    CloseHandle(file);
    return bytes;
}

std::string trimmed(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole decimal integer (a sign allowed) that fits an exit code, surrounding blanks ignored.
std::optional<int> exitCodeFrom(const std::string& text) {
    const std::string number = trimmed(text);
    if (number.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    // Windows exit codes are 32 bits; a negative one stands for the same unsigned value.
    if (errno != 0 || *end != '\0' || value < -2147483648LL || value > 4294967295LL)
        return std::nullopt;
    return int(static_cast<unsigned int>(value));
}

void complain(const std::string& message) {
    std::fprintf(stderr, "tovalin_demo_game: %s\n", message.c_str());
}

// Starts the helper: this program again, with "--helper". False when it cannot be started.
bool startHelper() {
    std::wstring program(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
    if (length == 0 || length >= program.size())
        return false;
    program.resize(length);
    std::wstring commandLine = L"\"" + program + L"\" --helper";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}
} // namespace

int main() {
    const std::wstring folder = programFolder();
    if (folder.empty()) {
        complain("cannot find the program's own folder");
        return failureCode;
    }

    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) {
        complain("cannot split the command line");
        return failureCode;
    }
    const bool helper = count == 2 && std::wstring(arguments[1]) == L"--helper";
    std::string lines;
    for (int i = 1; i < count; ++i)
        lines += utf8(arguments[i], int(wcslen(arguments[i]))) + '\n';
    LocalFree(arguments);
    if (!helper && !writeFile(folder + L"arguments.txt", lines)) {
        complain("cannot write arguments.txt beside the program");
        return failureCode;
    }

    if (const auto seconds = environment(L"TOVALIN_DEMO_GAME_SECONDS")) {
        const std::string text = trimmed(utf8(*seconds));
        char* end = nullptr;
        const double value = text.empty() ? -1 : std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0) {
            complain("TOVALIN_DEMO_GAME_SECONDS is not a number of seconds: " + text);
            return failureCode;
        }
        if (!helper && value > 0 && !startHelper())
            complain("cannot start the helper");
        Sleep(DWORD(std::min(value * 1000.0, 4.0e9)));
    }
    if (helper)
        return 0;

    if (const auto code = environment(L"TOVALIN_DEMO_GAME_EXIT_CODE")) {
        const auto parsed = exitCodeFrom(utf8(*code));
        if (!parsed) {
            complain("TOVALIN_DEMO_GAME_EXIT_CODE is not an exit code: " + utf8(*code));
            return failureCode;
        }
        return *parsed;
    }
    if (const auto text = readFile(folder + L"exit_code.txt")) {
        const auto parsed = exitCodeFrom(*text);
        if (!parsed) {
            complain("exit_code.txt does not hold an exit code");
            return failureCode;
        }
        return *parsed;
    }
    return 0;
}
