// Passes of libarchive over an archive file: only the formats of archives (no raw streams, no mtree,
// which names host files), decompression filters that need no outside program, and the file read by
// pread at the pass's own position.
#include "platform/dos/archive_reader.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/dos/archive_library.h"

namespace kob::dos {

namespace {

constexpr size_t PassBufferBytes = 64 * 1024;

std::atomic<uint64_t> g_passes{0};

// libarchive converts the names it knows the text of (a ZIP's UTF-8 names, a pax header's, 7z's UTF-16)
// into the text of the calling thread's locale: under UTF-8 they come out whole, and names it keeps as
// bytes come as they are. The process's own locale is left alone.
class Utf8Names {
public:
    Utf8Names() {
        static const locale_t utf8 = [] {
            locale_t found = static_cast<locale_t>(0);
            for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
                if (!found) found = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
            return found;
        }();
        if (utf8) previous_ = uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_) uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

la_ssize_t readFile(struct archive* reader, void* client, const void** buffer) {
    ArchivePass& pass = *static_cast<ArchivePass*>(client);
    ssize_t n;
    do n = ::pread(pass.file->fd, pass.buffer.data(), pass.buffer.size(), pass.offset);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        archiveLibrary().archive_set_error(reader, errno, "the archive file cannot be read");
        return ARCHIVE_FATAL;
    }
    pass.offset += n;
    *buffer = pass.buffer.data();
    return n;
}

// Never past the end: a member cut short then shows as the archive's end, where libarchive reports it.
la_int64_t skipFile(struct archive*, void* client, la_int64_t request) {
    ArchivePass& pass = *static_cast<ArchivePass*>(client);
    const int64_t skipped = std::clamp<int64_t>(pass.file->size - pass.offset, 0, request);
    pass.offset += skipped;
    return skipped;
}

la_int64_t seekFile(struct archive*, void* client, la_int64_t offset, int whence) {
    ArchivePass& pass = *static_cast<ArchivePass*>(client);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pass.offset : pass.file->size;
    if (base + offset < 0) return ARCHIVE_FATAL;
    pass.offset = base + offset;
    return pass.offset;
}

void setReason(std::string* reason, struct archive* reader, const char* fallback) {
    if (!reason) return;
    const char* text = reader ? archiveLibrary().archive_error_string(reader) : nullptr;
    *reason = text ? text : fallback;
}

}  // namespace

bool openArchiveFile(const std::string& hostPath, ArchiveFile* out) {
    int fd;
    do fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err != 0) {
        ::close(fd);
        errno = err;
        return false;
    }
    *out = {fd, st.st_size, st.st_dev, st.st_ino, st.st_mtim};
    return true;
}

void closeArchiveFile(ArchiveFile* file) {
    if (file->fd >= 0) ::close(file->fd);
    file->fd = -1;
}

bool archiveFileUnchanged(const ArchiveFile& file) {
    struct stat st;
    return ::fstat(file.fd, &st) == 0 && st.st_size == file.size && st.st_mtim.tv_sec == file.modified.tv_sec &&
           st.st_mtim.tv_nsec == file.modified.tv_nsec;
}

ArchivePass::~ArchivePass() {
    if (reader) archiveLibrary().archive_read_free(reader);
}

uint64_t archivePassesBegun() { return g_passes.load(); }

std::unique_ptr<ArchivePass> beginPass(const ArchiveFile& file, std::string* reason) {
    ++g_passes;
    // Before the options too: a conversion libarchive sets up keeps the locale's text it saw then.
    Utf8Names utf8;
    const ArchiveLibrary& la = archiveLibrary();
    auto pass = std::make_unique<ArchivePass>();
    pass->file = &file;
    pass->buffer.resize(PassBufferBytes);
    pass->reader = la.archive_read_new();
    if (!pass->reader) {
        setReason(reason, nullptr, "out of memory");
        return nullptr;
    }
    struct archive* a = pass->reader;
    // A filter that would run an outside program where the library lacks it is not asked for; the ones
    // here answer a warning only in that case, which then does no harm.
    for (auto support : {la.archive_read_support_format_7zip, la.archive_read_support_format_ar,
                         la.archive_read_support_format_cab, la.archive_read_support_format_cpio,
                         la.archive_read_support_format_iso9660, la.archive_read_support_format_lha,
                         la.archive_read_support_format_rar, la.archive_read_support_format_rar5,
                         la.archive_read_support_format_tar, la.archive_read_support_format_xar,
                         la.archive_read_support_format_zip, la.archive_read_support_filter_bzip2,
                         la.archive_read_support_filter_compress, la.archive_read_support_filter_gzip,
                         la.archive_read_support_filter_lz4, la.archive_read_support_filter_lzip,
                         la.archive_read_support_filter_lzma, la.archive_read_support_filter_uu,
                         la.archive_read_support_filter_xz, la.archive_read_support_filter_zstd})
        (void)support(a);
    // LZH names are Shift-JIS as a rule, but not always: read as Latin-1 they come through byte for byte
    // and the names' reader decides (a header naming its code page still has its names converted).
    (void)la.archive_read_set_options(a, "lha:hdrcharset=ISO-8859-1");
    la.archive_read_set_callback_data(a, pass.get());
    la.archive_read_set_read_callback(a, readFile);
    la.archive_read_set_skip_callback(a, skipFile);
    la.archive_read_set_seek_callback(a, seekFile);
    if (la.archive_read_open1(a) != ARCHIVE_OK) {
        setReason(reason, a, "not an archive");
        return nullptr;
    }
    return pass;
}

PassStep nextMember(ArchivePass& pass, struct archive_entry** entry, std::string* reason) {
    Utf8Names utf8;
    const ArchiveLibrary& la = archiveLibrary();
    const int r = la.archive_read_next_header(pass.reader, entry);
    if (r == ARCHIVE_EOF) return PassStep::End;
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_FAILED) {
        ++pass.member;
        pass.dataRead = 0;
        if (pass.member == 0)
            pass.namesAsBytes = (la.archive_format(pass.reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA;
        return r == ARCHIVE_FAILED ? PassStep::Unreadable : PassStep::Member;
    }
    setReason(reason, pass.reader, "damaged archive");
    return PassStep::Failed;
}

// libarchive may hold a name in wide characters and make its bytes only when asked: in the locale too.
const char* memberPathname(struct archive_entry* entry) {
    Utf8Names utf8;
    const ArchiveLibrary& la = archiveLibrary();
    const char* name = la.archive_entry_pathname(entry);
    return name ? name : la.archive_entry_pathname_utf8(entry);
}

const char* memberHardlink(struct archive_entry* entry) {
    Utf8Names utf8;
    const ArchiveLibrary& la = archiveLibrary();
    const char* name = la.archive_entry_hardlink(entry);
    return name ? name : la.archive_entry_hardlink_utf8(entry);
}

int64_t readMember(ArchivePass& pass, void* out, size_t count) {
    const la_ssize_t n = archiveLibrary().archive_read_data(pass.reader, out, count);
    if (n < 0) return -1;
    pass.dataRead += n;
    return n;
}

bool skipMember(ArchivePass& pass, std::string* reason) {
    const int r = archiveLibrary().archive_read_data_skip(pass.reader);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_EOF) return true;
    setReason(reason, pass.reader, "damaged archive");
    return false;
}

}  // namespace kob::dos
