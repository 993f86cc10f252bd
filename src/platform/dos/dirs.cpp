// Directory calls over host directories; each drive's current directory is kept as DOS components.
#include "platform/dos/dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/hostio.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/volumedrive.h"

namespace kob::dos {

namespace {

// True when `inner` is `outer` or lies below it.
bool startsWith(const std::vector<std::string>& inner, const std::vector<std::string>& outer) {
    if (inner.size() < outer.size()) return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return false;
    return true;
}

}  // namespace

Status makeDirectory(std::string_view path) {
    if (onVolumeDrive(path)) return volumeMakeDirectory(path);
    Resolved r;
    if (resolvePath(path, ResolveMode::MayBeNew, &r) != DosError::None) return lastFailure();
    if (r.name.empty() || r.exists) return failWith(DosError::AccessDenied);
    std::string dosName;
    if (!normaliseNewName(r.name, &dosName)) return failWith(DosError::PathNotFound);
    OwnChange change = beginOwnChange(r.hostParent);
    if (hostIo().mkdir(r.host.c_str(), 0777) != 0) {
        if (errno == EEXIST) return failWith(DosError::AccessDenied);
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    endOwnChange(change, {}, r.hostName);
    return {};
}

Status makeHostDirectory(std::string_view parent, std::string_view hostName, std::string* dosName) {
    if (onVolumeDrive(parent)) return volumeMakeNamedDirectory(parent, hostName, dosName);
    std::string text(parent);
    if (text.empty() || (text.back() != '\\' && text.back() != '/' && text.back() != ':')) text += '\\';
    text += '*';  // stands for the entry; only the directory part is walked
    Resolved r;
    if (resolveHostLeaf(text, hostName, &r) != DosError::None) return lastFailure();
    if (r.exists) {
        if (!S_ISDIR(r.st.st_mode)) return failWith(DosError::AccessDenied);
        *dosName = r.name;
        return {};
    }
    OwnChange change = beginOwnChange(r.hostParent);
    if (hostIo().mkdir(r.host.c_str(), 0777) != 0) {
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    endOwnChange(change, {}, r.hostName);
    auto table = namesOf(r.hostParent);
    if (!table) return failWith(DosError::PathNotFound);
    auto it = table->entries.find(r.hostName);
    if (it == table->entries.end()) return failWith(DosError::PathNotFound);
    *dosName = it->second.dos();
    return {};
}

Status removeDirectory(std::string_view path) {
    if (onVolumeDrive(path)) return volumeRemoveDirectory(path);
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) return lastFailure();
    if (r.name.empty() || !S_ISDIR(r.st.st_mode)) return failWith(DosError::AccessDenied);
    if (startsWith(driveDirectory(r.drive), r.components)) return failWith(DosError::RemoveCurrentDirectory);
    OwnChange change = beginOwnChange(r.hostParent);
    if (hostIo().rmdir(r.host.c_str()) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST || errno == EBUSY) return failWith(DosError::AccessDenied);
        failFromErrno(errno, r.drive, IoKind::Write);
        return lastFailure();
    }
    endOwnChange(change, r.hostName, {});
    return {};
}

Status enterDirectory(std::string_view path) {
    Resolved r;
    if (resolvePath(path, ResolveMode::Existing, &r) != DosError::None) {
        if (lastError() == DosError::FileNotFound) setLastError(DosError::PathNotFound);
        return lastFailure();
    }
    if (!S_ISDIR(r.st.st_mode)) return failWith(DosError::PathNotFound);
    if (fullDosLength(r.components) >= DirectoryBytes) return failWith(DosError::PathNotFound);
    setDriveDirectory(r.drive, r.components);
    return {};
}

Status getCurrentDirectory(int drive, char* buffer, size_t size) {
    int d = drive == 0 ? currentDrive() : drive - 1;
    if (!driveMapped(d)) return failWith(DosError::InvalidDrive);
    Resolved r;
    if (resolveComponents(d, driveDirectory(d), ResolveMode::Existing, &r) != DosError::None) {
        if (lastError() == DosError::FileNotFound) setLastError(DosError::PathNotFound);
        return lastFailure();
    }
    if (!S_ISDIR(r.st.st_mode)) return failWith(DosError::PathNotFound);
    std::string text = fullDosForm(d, r.components).substr(3);
    if (text.size() + 1 > size) return failWith(DosError::PathNotFound);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return {};
}

}  // namespace kob::dos
