// Directory calls: making and removing go to the operations of the drive's kind; entering one and each
// drive's current directory, kept as DOS components, work alike on every drive.
#include "platform/dos/dirs.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/dos/driveops.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/path.h"

namespace kob::dos {

Status makeDirectory(std::string_view path) { return driveOpsOf(path).makeDirectory(path); }

Status makeHostDirectory(std::string_view parent, std::string_view hostName, std::string* dosName) {
    return driveOpsOf(parent).makeHostDirectory(parent, hostName, dosName);
}

Status removeDirectory(std::string_view path) { return driveOpsOf(path).removeDirectory(path); }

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
