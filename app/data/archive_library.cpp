/*
 * Fills a table of libarchive function pointers once per process. With TOVALIN_LIBARCHIVE_FILE
 * defined, each entry is looked up by symbol name in a library opened at run time. Otherwise the
 * table holds the addresses of the linked functions.
 */
#include "data/archive_library.h"

#ifdef TOVALIN_LIBARCHIVE_FILE
#include "support/runtime_library.h"
#endif

namespace {

#ifdef TOVALIN_LIBARCHIVE_FILE
// The member name is stringised, so read_new resolves the symbol "archive_read_new" into
// functions.read_new.
#define TOVALIN_RESOLVE(name) library.resolve(functions.name, "archive_" #name)
#else
#define TOVALIN_RESOLVE(name) functions.name = &archive_##name
#endif

ArchiveLibrary load() {
#ifdef TOVALIN_LIBARCHIVE_FILE
    RuntimeLibrary library(QStringLiteral(TOVALIN_LIBARCHIVE_FILE));
#endif
    ArchiveLibrary functions{};
    TOVALIN_RESOLVE(read_new);
    TOVALIN_RESOLVE(read_free);
    TOVALIN_RESOLVE(read_support_format_zip_seekable);
    TOVALIN_RESOLVE(read_set_format_option);
#ifdef _WIN32
    TOVALIN_RESOLVE(read_open_filename_w);
    TOVALIN_RESOLVE(entry_pathname_w);
#else
    TOVALIN_RESOLVE(read_open_filename);
    TOVALIN_RESOLVE(entry_pathname_utf8);
    TOVALIN_RESOLVE(entry_symlink);
    TOVALIN_RESOLVE(entry_symlink_utf8);
#endif
    TOVALIN_RESOLVE(read_next_header);
    TOVALIN_RESOLVE(read_data_block);
    TOVALIN_RESOLVE(error_string);
    TOVALIN_RESOLVE(entry_filetype);
    TOVALIN_RESOLVE(entry_perm);
    TOVALIN_RESOLVE(entry_size);
    TOVALIN_RESOLVE(entry_size_is_set);
    TOVALIN_RESOLVE(entry_mtime);
    TOVALIN_RESOLVE(entry_mtime_is_set);
    TOVALIN_RESOLVE(entry_hardlink);
#undef TOVALIN_RESOLVE
    return functions;
}

} // namespace

const ArchiveLibrary& ArchiveLibrary::get() {
    // If load throws, the static is left uninitialised, so the next call runs load again.
    static const ArchiveLibrary functions = load();
    return functions;
}
