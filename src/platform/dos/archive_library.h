// libarchive opened when the first archive is mounted, not linked: a run that maps no archive never loads
// it nor the libraries it pulls in. Its functions are reached through one table of pointers resolved by
// name, typed by <archive.h>. Once opened it stays for the rest of the process, as the passes of every
// archive drive run on it.
#pragma once
#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace kob::dos {

// The library's run-time name on Debian.
constexpr const char* ArchiveLibraryName = "libarchive.so.13";

// Every function of libarchive the archive drives call.
#define KOB_ARCHIVE_FUNCTIONS(X)                                                                              \
    X(archive_error_string)                                                                                   \
    X(archive_format)                                                                                         \
    X(archive_set_error)                                                                                      \
    X(archive_read_new)                                                                                       \
    X(archive_read_free)                                                                                      \
    X(archive_read_support_format_7zip)                                                                       \
    X(archive_read_support_format_ar)                                                                         \
    X(archive_read_support_format_cab)                                                                        \
    X(archive_read_support_format_cpio)                                                                       \
    X(archive_read_support_format_iso9660)                                                                    \
    X(archive_read_support_format_lha)                                                                        \
    X(archive_read_support_format_rar)                                                                        \
    X(archive_read_support_format_rar5)                                                                       \
    X(archive_read_support_format_tar)                                                                        \
    X(archive_read_support_format_xar)                                                                        \
    X(archive_read_support_format_zip)                                                                        \
    X(archive_read_support_filter_bzip2)                                                                      \
    X(archive_read_support_filter_compress)                                                                   \
    X(archive_read_support_filter_gzip)                                                                       \
    X(archive_read_support_filter_lz4)                                                                        \
    X(archive_read_support_filter_lzip)                                                                       \
    X(archive_read_support_filter_lzma)                                                                       \
    X(archive_read_support_filter_uu)                                                                         \
    X(archive_read_support_filter_xz)                                                                         \
    X(archive_read_support_filter_zstd)                                                                       \
    X(archive_read_set_options)                                                                               \
    X(archive_read_set_callback_data)                                                                         \
    X(archive_read_set_read_callback)                                                                         \
    X(archive_read_set_skip_callback)                                                                         \
    X(archive_read_set_seek_callback)                                                                         \
    X(archive_read_open1)                                                                                     \
    X(archive_read_next_header)                                                                               \
    X(archive_read_data)                                                                                      \
    X(archive_read_data_skip)                                                                                 \
    X(archive_entry_pathname)                                                                                 \
    X(archive_entry_pathname_utf8)                                                                            \
    X(archive_entry_hardlink)                                                                                 \
    X(archive_entry_hardlink_utf8)                                                                            \
    X(archive_entry_filetype)                                                                                 \
    X(archive_entry_perm)                                                                                     \
    X(archive_entry_size)                                                                                     \
    X(archive_entry_size_is_set)                                                                              \
    X(archive_entry_mtime)                                                                                    \
    X(archive_entry_mtime_is_set)

// The functions under their own names: `archiveLibrary().archive_read_new()`.
struct ArchiveLibrary {
#define KOB_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    KOB_ARCHIVE_FUNCTIONS(KOB_ARCHIVE_POINTER)
#undef KOB_ARCHIVE_POINTER
};

// Opens the library on the first call and gives it from then on; nullptr, with `reason` (the loader's
// word: the name and why), when it cannot be opened or lacks a function. A failure is not kept: the next
// mount tries again. Safe from any thread.
const ArchiveLibrary* loadArchiveLibrary(std::string* reason);

// The library loadArchiveLibrary gave: only for a volume it was given for.
const ArchiveLibrary& archiveLibrary();

// For tests: the name the next loads open (ArchiveLibraryName again with an empty one). The library
// opened first stays the only one in use: a later name loads only when it opens that same library.
void setArchiveLibraryName(const std::string& name);

}  // namespace kob::dos
