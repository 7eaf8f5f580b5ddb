#pragma once

#include <archive.h>
#include <archive_entry.h>

// The libarchive functions the package unpacker calls. Where the launcher loads libarchive when
// it first reads a package rather than at start (TOVALIN_LIBARCHIVE_FILE names the library), they
// are resolved then; otherwise they are the linked functions. Loading it at start would put the
// library and the five it needs on the way to the first window, for every start, when most starts
// unpack nothing.
struct ArchiveLibrary {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_free) read_free;
    decltype(&archive_read_support_format_zip_seekable) read_support_format_zip_seekable;
    decltype(&archive_read_set_format_option) read_set_format_option;
#ifdef _WIN32
    decltype(&archive_read_open_filename_w) read_open_filename_w;
    decltype(&archive_entry_pathname_w) entry_pathname_w;
#else
    decltype(&archive_read_open_filename) read_open_filename;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8;
    decltype(&archive_entry_symlink) entry_symlink;
    decltype(&archive_entry_symlink_utf8) entry_symlink_utf8;
#endif
    decltype(&archive_read_next_header) read_next_header;
    decltype(&archive_read_data_block) read_data_block;
    decltype(&archive_error_string) error_string;
    decltype(&archive_entry_filetype) entry_filetype;
    decltype(&archive_entry_perm) entry_perm;
    decltype(&archive_entry_size) entry_size;
    decltype(&archive_entry_size_is_set) entry_size_is_set;
    decltype(&archive_entry_mtime) entry_mtime;
    decltype(&archive_entry_mtime_is_set) entry_mtime_is_set;
    decltype(&archive_entry_hardlink) entry_hardlink;

    // The functions, the library loaded on the first call. Throws std::runtime_error when it
    // cannot be loaded or lacks one of them (a broken installation); a later call tries again.
    static const ArchiveLibrary& get();
};
