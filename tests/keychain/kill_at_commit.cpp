// Preloaded into a process (LD_PRELOAD), kills it with SIGKILL just before a chosen rename, which
// is how the launcher commits a file or a folder into place. A kill from outside cannot aim that
// well. Two ways to choose:
//  - TOVALIN_KILL_AT_RENAME_TO: the rename over this path (a settings store's commit, its new
//    content complete in a temporary file beside the store);
//  - TOVALIN_KILL_AT_RENAME_NUMBER=N with TOVALIN_KILL_AT_RENAME_UNDER=FOLDER: the N-th rename
//    from or to a path under FOLDER, counting from 1. TOVALIN_KILL_AT_RENAME_LOG, when set, names
//    a file that gets one line per rename counted ("N FROM -> TO"), the fatal one included.
// rename() is what the C library, std::filesystem and QSaveFile use; renameat() and renameat2()
// are what QFile::rename and QDir::rename use.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
bool isUnder(const char* path, const char* folder) {
    const size_t length = std::strlen(folder);
    return path && std::strncmp(path, folder, length) == 0 &&
           (path[length] == '/' || path[length] == '\0');
}

void note(int number, const char* from, const char* to) {
    const char* log = std::getenv("TOVALIN_KILL_AT_RENAME_LOG");
    if (!log)
        return;
    const std::string line =
        std::to_string(number) + ' ' + (from ? from : "") + " -> " + (to ? to : "") + '\n';
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void killIfChosen(const char* from, const char* to) {
    const char* target = std::getenv("TOVALIN_KILL_AT_RENAME_TO");
    if (target && to && std::strcmp(to, target) == 0)
        ::raise(SIGKILL);
    const char* folder = std::getenv("TOVALIN_KILL_AT_RENAME_UNDER");
    const char* chosen = std::getenv("TOVALIN_KILL_AT_RENAME_NUMBER");
    if (!folder || !chosen || !(isUnder(from, folder) || isUnder(to, folder)))
        return;
    static std::atomic<int> counted{0};
    const int number = ++counted;
    note(number, from, to);
    if (number == std::atoi(chosen))
        ::raise(SIGKILL);
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int rename(const char* from, const char* to) {
    killIfChosen(from, to);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    killIfChosen(from, to);
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    killIfChosen(from, to);
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}
