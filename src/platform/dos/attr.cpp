// Attributes kept the way Samba keeps them, so files shared with Windows machines agree.
#include "platform/dos/attr.h"

#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"

namespace kob::dos {

namespace {

constexpr const char* XattrName = "user.DOSATTRIB";
constexpr uint8_t StoredBits = AttrHidden | AttrSystem | AttrArchive;

// getxattrat(2), Linux 6.13 and later: the attribute of a name inside an open directory, so a directory's
// entries are not each looked up from the root again. Older C libraries do not name it; its number is the
// same on every architecture (the shared table of new system calls).
#ifdef SYS_getxattrat
constexpr long GetXattrAtCall = SYS_getxattrat;
#else
constexpr long GetXattrAtCall = 464;
#endif

struct XattrArgs {  // the kernel's struct xattr_args
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// The kernel (or a sandbox's filter) refused the call once: full paths from then on. Reading an attribute
// never answers EPERM otherwise, so that answer too means the call itself is not allowed.
std::atomic<bool> g_noGetXattrAt{false};

// Like getxattr of dirPath/name (following a symbolic link as getxattr does).
ssize_t readXattrAt(int dirFd, const std::string& dirPath, const std::string& name, unsigned char* blob,
                    size_t size) {
    if (dirFd >= 0 && !g_noGetXattrAt.load(std::memory_order_relaxed)) {
        XattrArgs args{reinterpret_cast<uintptr_t>(blob), static_cast<uint32_t>(size), 0};
        long n = ::syscall(GetXattrAtCall, dirFd, name.c_str(), 0u, XattrName, &args, sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<ssize_t>(n);
        g_noGetXattrAt.store(true, std::memory_order_relaxed);
    }
    std::string path = dirPath;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return ::getxattr(path.c_str(), XattrName, blob, size);
}

uint8_t fallbackBits(const struct stat& st, const std::string& hostName) {
    uint8_t bits = S_ISDIR(st.st_mode) ? 0 : AttrArchive;
    if (!hostName.empty() && hostName[0] == '.') bits |= AttrHidden;
    return bits;
}

}  // namespace

bool parseDosAttrib(const unsigned char* data, size_t size, uint32_t* attributes) {
    // Text form "0x20", possibly followed by NUL and (newer Samba) the binary record; the text wins.
    if (size >= 3 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X')) {
        char text[16] = {};
        size_t n = 0;
        for (size_t i = 2; i < size && n + 1 < sizeof text; ++i) {
            char c = static_cast<char>(data[i]);
            if (!std::strchr("0123456789abcdefABCDEF", c) || c == '\0') break;
            text[n++] = c;
        }
        if (n == 0) return false;
        *attributes = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
        return true;
    }
    // Binary NDR record: version, the union level, then the info aligned to four bytes. Versions 1 and 2
    // start with the attributes, later ones with a word of valid flags.
    if (size < 8) return false;
    uint32_t version = le16(data);
    if (version == 1 || version == 2) {
        *attributes = le32(data + 4);
        return true;
    }
    if (version >= 3 && version <= 5 && size >= 12) {
        *attributes = le32(data + 8);
        return true;
    }
    return false;
}

namespace {

uint8_t bitsFrom(ssize_t n, const unsigned char* blob, const struct stat& st, const std::string& hostName) {
    uint8_t bits = 0;
    uint32_t stored = 0;
    if (n > 0 && parseDosAttrib(blob, static_cast<size_t>(n), &stored)) bits = static_cast<uint8_t>(stored) & StoredBits;
    else bits = fallbackBits(st, hostName);
    if (S_ISDIR(st.st_mode)) bits = static_cast<uint8_t>((bits & ~AttrArchive) | AttrDirectory);
    if (!(st.st_mode & S_IWUSR)) bits |= AttrReadOnly;
    return bits;
}

}  // namespace

uint8_t attributesOf(const std::string& hostPath, const struct stat& st, const std::string& hostName) {
    unsigned char blob[256];
    ssize_t n = ::getxattr(hostPath.c_str(), XattrName, blob, sizeof blob);
    return bitsFrom(n, blob, st, hostName);
}

uint8_t attributesAt(int dirFd, const std::string& dirPath, const struct stat& st, const std::string& hostName) {
    unsigned char blob[256];
    ssize_t n = readXattrAt(dirFd, dirPath, hostName, blob, sizeof blob);
    return bitsFrom(n, blob, st, hostName);
}

int storeAttributes(const std::string& hostPath, const struct stat& st, const std::string& hostName,
                    uint8_t attributes) {
    uint8_t wanted = attributes & StoredBits;
    if (S_ISDIR(st.st_mode)) wanted &= static_cast<uint8_t>(~AttrArchive);
    mode_t mode = st.st_mode & 07777;
    mode_t newMode = (attributes & AttrReadOnly) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                                                 : (mode | S_IWUSR);
    // Writing a user attribute needs write permission: lift a read-only file's bit for the moment.
    bool lifted = !(mode & S_IWUSR);
    if (lifted && ::chmod(hostPath.c_str(), mode | S_IWUSR) != 0) return -1;
    char text[16];
    uint32_t value = wanted | (S_ISDIR(st.st_mode) ? AttrDirectory : 0) | (attributes & AttrReadOnly);
    int length = std::snprintf(text, sizeof text, "0x%x", value);
    if (::setxattr(hostPath.c_str(), XattrName, text, static_cast<size_t>(length) + 1, 0) != 0) {
        int err = errno;
        bool unsupported = err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
        uint8_t fallback = fallbackBits(st, hostName);
        if (S_ISDIR(st.st_mode)) fallback &= static_cast<uint8_t>(~AttrArchive);
        if (!unsupported || wanted != fallback) {
            if (lifted) ::chmod(hostPath.c_str(), mode);
            errno = unsupported ? ENOTSUP : err;
            return -1;
        }
    }
    if ((lifted || newMode != mode) && ::chmod(hostPath.c_str(), newMode) != 0) return -1;
    return 0;
}

}  // namespace kob::dos
