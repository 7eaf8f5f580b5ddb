// Preloaded into a store writer (LD_PRELOAD), kills it with SIGKILL when it renames a file over
// the path in TOVALIN_KILL_AT_RENAME_TO: the moment a change of the settings store commits, its
// new content complete in a temporary file beside the store. A kill from outside cannot aim that
// well.

#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
    const char* target = std::getenv("TOVALIN_KILL_AT_RENAME_TO");
    if (target && std::strcmp(to, target) == 0)
        ::raise(SIGKILL);
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}
