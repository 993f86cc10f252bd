// DOS attributes of host files: read only from the owner write bit; hidden, system and archive in the
// user.DOSATTRIB extended attribute (Samba's "0x%x" text, its binary form read too); without one,
// archive for files and hidden for names beginning with a dot. Directories carry 0x10.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kob::dos {

enum AttrBits : uint8_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrVolume = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrAll = 0x3F,
};

// Reads the attribute value out of a user.DOSATTRIB blob; false when it holds neither form.
bool parseDosAttrib(const unsigned char* data, size_t size, uint32_t* attributes);

// The attributes of a host entry, given its stat and its host name (for the dot rule).
uint8_t attributesOf(const std::string& hostPath, const struct stat& st, const std::string& hostName);
// The same for the entry hostName of the directory open as dirFd (dirPath names it, for kernels that cannot
// read an attribute relative to a directory).
uint8_t attributesAt(int dirFd, const std::string& dirPath, const struct stat& st, const std::string& hostName);

// Sets read only through the owner write bit and the others through user.DOSATTRIB. The volume and
// directory bits cannot be set and are ignored. Returns 0, or -1 with errno set (ENOTSUP when the file
// system keeps no extended attributes and the bits asked for differ from what it shows without them).
int storeAttributes(const std::string& hostPath, const struct stat& st, const std::string& hostName,
                    uint8_t attributes);

}  // namespace kob::dos
