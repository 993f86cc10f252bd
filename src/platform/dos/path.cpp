// DOS paths resolved to host paths through the drive map and the name tables.
#include "platform/dos/path.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "base/sjis.h"
#include "platform/dos/drives.h"
#include "platform/dos/hostdrive.h"
#include "platform/dos/names.h"

namespace kob::dos {

std::string joinHost(const std::string& dir, const std::string& name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out = dir;
    appendHost(out, name);
    return out;
}

void appendHost(std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    dir += name;
}

HostAt hostAt(const Resolved& r) {
    if (r.parentDir && !r.hostName.empty()) return {r.parentDir->fd, r.hostName.c_str()};
    return {AT_FDCWD, r.host.c_str()};
}

size_t fullDosLength(const std::vector<std::string>& components) {
    size_t n = 3;  // "A:\"
    for (const std::string& c : components) n += c.size();
    return components.empty() ? n : n + components.size() - 1;
}

std::string fullDosForm(int drive, const std::vector<std::string>& components) {
    std::string out;
    out.reserve(fullDosLength(components));
    out.push_back(static_cast<char>('A' + drive));
    out += ":\\";
    for (size_t i = 0; i < components.size(); ++i) {
        if (i) out.push_back('\\');
        out += components[i];
    }
    return out;
}

DosError parseDosPath(std::string_view text, DosPath* out) {
    // Built in place, so the room of a record used before serves again.
    DosPath& path = *out;
    path.components.clear();
    path.drive = currentDrive();
    if (text.size() >= 2 && text[1] == ':' && !sjis::isLead(static_cast<unsigned char>(text[0]))) {
        char c = text[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return DosError::InvalidDrive;
        path.drive = c - 'A';
        text.remove_prefix(2);
    }
    // Room for every part at once (a trail byte 0x5C counted as a separator only makes it more).
    const size_t parts = 1 + static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                                                [](char c) { return c == '\\' || c == '/'; }));
    if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
        text.remove_prefix(1);
        path.components.reserve(parts);
    } else {
        const std::vector<std::string>& current = driveDirectory(path.drive);
        path.components.reserve(current.size() + parts);
        path.components.assign(current.begin(), current.end());
    }
    size_t start = 0;
    for (size_t i = 0; i <= text.size();) {
        bool end = i == text.size();
        if (end || text[i] == '\\' || text[i] == '/') {
            std::string_view part = text.substr(start, i - start);
            if (part == "..") {
                if (path.components.empty()) return DosError::PathNotFound;
                path.components.pop_back();
            } else if (!part.empty() && part != ".") {
                path.components.emplace_back(part);
                sjis::upperAsciiInPlace(&path.components.back());
            }
            if (end) break;
            start = ++i;
            continue;
        }
        i += sjis::charLength(text, i);
    }
    return DosError::None;
}

DosError failFromErrno(int err, int drive, IoKind kind) {
    DosError result = DosError::AccessDenied;
    switch (err) {
    case EROFS:
        reportCritical(CriticalCode::WriteProtected, drive);
        return DosError::WriteProtected;
    case EIO:
        reportCritical(kind == IoKind::Write ? CriticalCode::WriteFault
                       : kind == IoKind::Read ? CriticalCode::ReadFault : CriticalCode::GeneralFailure,
                       drive);
        return kind == IoKind::Write ? DosError::WriteFault : DosError::ReadFault;
    case ENXIO: case ENODEV: case ESTALE: case ETIMEDOUT: case EHOSTDOWN: case ENOMEDIUM: case ENOTCONN:
        reportCritical(CriticalCode::DriveNotReady, drive);
        return DosError::NotReady;
    case ENOENT:
        // A file gone is an ordinary failure; the whole drive gone is an empty drive.
        if (driveMapped(drive) && !driveReady(drive)) {
            reportCritical(CriticalCode::DriveNotReady, drive);
            return DosError::NotReady;
        }
        result = DosError::FileNotFound;
        break;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: result = DosError::PathNotFound; break;
    case EMFILE: case ENFILE: result = DosError::TooManyOpenFiles; break;
    case EBADF: result = DosError::InvalidHandle; break;
    case EXDEV: result = DosError::NotSameDevice; break;
    case EEXIST: result = DosError::FileExists; break;
    case EWOULDBLOCK: result = DosError::SharingViolation; break;
    default: result = DosError::AccessDenied; break;
    }
    setLastError(result);
    return result;
}

namespace {

DosError fail(DosError error) {
    setLastError(error);
    return error;
}

}  // namespace

namespace {

// Directories resolved before, so that the many names of one directory (a tree copy's files) do not walk
// every level again: the host directory a drive root and DOS directory reached, with its identity. An
// entry holds while no DOS name anywhere came to mean another host entry (nameRenumberings) and its host
// path still reaches the same directory; a directory renamed, removed or replaced, by the shell or
// outside it, no longer does, and is walked afresh.
struct KnownDirectory {
    std::string host;
    std::vector<std::string> components;  // the DOS names the host entries have
    dev_t device;
    ino_t inode;
    uint64_t renumberings;
    DirectoryRef dir;  // the directory itself, open: the calls on its entries need not walk the path
};

constexpr size_t KnownDirectoryLimit = 64;

struct KnownDirectories {
    std::mutex lock;
    std::unordered_map<std::string, KnownDirectory> byKey;
};

KnownDirectories& knownDirectories() {
    static KnownDirectories k;
    return k;
}

// The key of a directory: the drive's host root and the DOS components as asked. Written over `key`, whose
// room serves again.
void directoryKey(int drive, const std::vector<std::string>& components, size_t count, std::string* key) {
    *key = driveRoot(drive);
    for (size_t i = 0; i < count; ++i) {
        key->push_back('\\');
        *key += components[i];
    }
}

// The known host directory of a DOS directory, checked against the host now; false when it must be walked
// (then r->host and r->components are left empty). r->components has room for one more name.
bool knownDirectory(const std::string& key, Resolved* r) {
    std::string host;
    dev_t device;
    ino_t inode;
    DirectoryRef dir;
    {
        KnownDirectories& k = knownDirectories();
        std::lock_guard<std::mutex> guard(k.lock);
        auto it = k.byKey.find(key);
        if (it == k.byKey.end()) return false;
        const KnownDirectory& known = it->second;
        if (known.renumberings != nameRenumberings()) {
            k.byKey.erase(it);
            return false;
        }
        // With room for the entry's name, which the walk appends next.
        host.reserve(known.host.size() + 1 + 3 * NameBytes);
        host = known.host;
        device = known.device;
        inode = known.inode;
        dir = known.dir;
        r->components.reserve(known.components.size() + 1);
        r->components.assign(known.components.begin(), known.components.end());
    }
    auto walked = [&] {
        r->components.clear();
        return false;
    };
    if (!stepStat(host, &r->st)) {
        if (::stat(host.c_str(), &r->st) != 0) return walked();
        noteStepStat(host, r->st);
    }
    if (!S_ISDIR(r->st.st_mode) || r->st.st_dev != device || r->st.st_ino != inode) return walked();
    if (!dir) {
        // Let go of while the shell was idle: opened again, if it is still the directory just looked at.
        struct stat st;
        dir = openHostDirectory(host, &st);
        if (dir && (st.st_dev != device || st.st_ino != inode)) dir = nullptr;
        if (dir) {
            KnownDirectories& k = knownDirectories();
            std::lock_guard<std::mutex> guard(k.lock);
            auto it = k.byKey.find(key);
            if (it != k.byKey.end() && it->second.device == device && it->second.inode == inode)
                it->second.dir = dir;
        }
    }
    r->host = std::move(host);
    r->parentDir = std::move(dir);
    return true;
}

// Remembers the directory the walk just reached, held open; the open directory, or nullptr when it is
// no longer the one the walk saw (then nothing is remembered).
DirectoryRef rememberDirectory(const std::string& key, const Resolved& r, uint64_t renumberings) {
    struct stat st;
    DirectoryRef dir = openHostDirectory(r.host, &st);
    if (!dir || st.st_dev != r.st.st_dev || st.st_ino != r.st.st_ino) return nullptr;
    KnownDirectories& k = knownDirectories();
    std::lock_guard<std::mutex> guard(k.lock);
    if (k.byKey.size() >= KnownDirectoryLimit) k.byKey.clear();
    k.byKey[key] = {r.host, r.components, r.st.st_dev, r.st.st_ino, renumberings, dir};
    return dir;
}

}  // namespace

void releaseHeldDirectories() {
    KnownDirectories& k = knownDirectories();
    std::lock_guard<std::mutex> guard(k.lock);
    for (auto& entry : k.byKey) entry.second.dir = nullptr;
}

size_t heldDirectoryCount() {
    KnownDirectories& k = knownDirectories();
    std::lock_guard<std::mutex> guard(k.lock);
    size_t held = 0;
    for (const auto& entry : k.byKey) held += entry.second.dir != nullptr;
    return held;
}

DosError resolveComponents(int drive, const std::vector<std::string>& components, ResolveMode mode,
                           Resolved* out) {
    if (!driveMapped(drive)) return fail(DosError::InvalidDrive);
    return driveOpsOfDrive(drive).resolve(drive, components, mode, out);
}

// The walk through the host directories, with the name table of each.
DosError hostdrive::walkComponents(int drive, const std::vector<std::string>& components, ResolveMode mode,
                                   Resolved* out) {
    Resolved r;
    r.drive = drive;
    size_t walk = components.size();
    if (mode == ResolveMode::Parent && walk > 0) --walk;
    // Each level's stat, taken to check it is a directory, also checks the next level's cached names.
    bool haveStat = false;
    // The directory holding the last component, when it was resolved before and still holds.
    const size_t directoryDepth = components.empty() ? 0 : components.size() - 1;
    // The key's room is kept from one walk to the next (a walk never starts another).
    thread_local std::string key;
    key.clear();
    size_t start = 0;
    // Read before the walk: a renumbering during it makes what it found unfit to remember.
    const uint64_t renumberings = nameRenumberings();
    if (directoryDepth > 0) {
        directoryKey(drive, components, directoryDepth, &key);
        if (knownDirectory(key, &r)) {
            start = directoryDepth;
            haveStat = true;
            r.hostParent = r.host;
        }
    }
    if (start == 0) {
        r.host = driveRoot(drive);
        r.hostParent = r.host;
        if (!checkDriveReady(drive)) return lastError();
    }
    for (size_t i = start; i < walk; ++i) {
        const std::string& part = components[i];
        bool last = i + 1 == components.size();
        auto table = namesOf(r.host, haveStat ? &r.st : nullptr);
        if (!table) {
            DosError e = failFromErrno(errno, drive, IoKind::Other);
            if (e == DosError::FileNotFound || e == DosError::AccessDenied) return fail(DosError::PathNotFound);
            return e;
        }
        const NameEntry* entry = table->find(part);
        r.hostParent = r.host;
        if (last && haveStat) {
            r.parentSt = r.st;
            r.parentKnown = true;
        }
        if (!entry) {
            if (!last) return fail(DosError::PathNotFound);
            if (mode == ResolveMode::Existing || mode == ResolveMode::Named) return fail(DosError::FileNotFound);
            r.hostName = sjis::toUtf8(part);
            // A free DOS name whose host form is a file that shows under an alias: made under this name,
            // a file would land on that one, so the name is taken.
            if (table->entries.count(r.hostName)) return fail(DosError::AccessDenied);
            r.components.push_back(part);
            r.name = part;
            appendHost(r.host, r.hostName);
            r.exists = false;
            break;
        }
        r.hostName = entry->host();
        appendHost(r.host, r.hostName);
        r.components.emplace_back(entry->dos());
        r.name = entry->dos();
        r.entryType = entry->type;
        if (last && mode == ResolveMode::Named) {
            r.exists = true;
            break;
        }
        const HostAt at = hostAt(r);
        if (statReached(at.dir, at.name, &r.st) != 0) {
            if (!last) return fail(DosError::PathNotFound);
            if (mode == ResolveMode::Existing) return fail(DosError::FileNotFound);
            continue;  // vanished since the table was read: treat as new
        }
        if (!last && !S_ISDIR(r.st.st_mode)) return fail(DosError::PathNotFound);
        haveStat = true;
        if (i + 1 == directoryDepth) r.parentDir = rememberDirectory(key, r, renumberings);
        r.exists = last;
    }
    if (components.empty()) {
        r.exists = ::stat(r.host.c_str(), &r.st) == 0;
        if (!r.exists) return failFromErrno(errno, drive, IoKind::Other);
    }
    if (mode == ResolveMode::Parent) {
        r.hostParent = r.host;
        r.name = components.empty() ? std::string() : components.back();
        r.exists = false;
        // The last look of the walk was at the directory holding the pattern.
        if (haveStat) {
            r.parentSt = r.st;
            r.parentKnown = true;
        }
        if (!components.empty()) r.components.push_back(components.back());
    }
    if (fullDosLength(r.components) >= PathBytes) return fail(DosError::PathNotFound);
    *out = std::move(r);
    return DosError::None;
}

DosError resolvePath(std::string_view text, ResolveMode mode, Resolved* out) {
    if (text.empty()) return fail(DosError::PathNotFound);
    // Its room is kept from one call to the next (a walk never resolves another path).
    thread_local DosPath path;
    DosError e = parseDosPath(text, &path);
    if (e != DosError::None) return fail(e);
    if (fullDosLength(path.components) >= PathBytes) return fail(DosError::PathNotFound);
    return resolveComponents(path.drive, path.components, mode, out);
}

DosError resolveHostLeaf(std::string_view text, std::string_view hostName, Resolved* out) {
    if (hostName.empty() || hostName == "." || hostName == ".." || hostName.find('/') != std::string_view::npos ||
        hostName.find('\0') != std::string_view::npos)
        return fail(DosError::PathNotFound);
    return driveOpsOf(text).resolveHostLeaf(text, hostName, out);
}

DosError hostdrive::resolveLeaf(std::string_view text, std::string_view hostName, Resolved* out) {
    Resolved r;
    DosError e = resolvePath(text, ResolveMode::Parent, &r);
    if (e != DosError::None) return e;
    if (r.name.empty()) return fail(DosError::PathNotFound);
    auto table = namesOf(r.hostParent, r.parentKnown ? &r.parentSt : nullptr);
    if (!table) return failFromErrno(errno, r.drive, IoKind::Other);
    r.hostName.assign(hostName);
    r.host = joinHost(r.hostParent, r.hostName);
    auto it = table->entries.find(hostName);
    if (it != table->entries.end()) {
        r.name = it->second.dos();
        r.components.back() = it->second.dos();
        r.entryType = it->second.type;
        const HostAt at = hostAt(r);
        r.exists = statReached(at.dir, at.name, &r.st) == 0;
    }
    *out = std::move(r);
    return DosError::None;
}

std::string hostDirectoryOf(int drive) {
    Resolved r;
    if (resolveComponents(drive, driveDirectory(drive), ResolveMode::Existing, &r) != DosError::None) return {};
    if (!S_ISDIR(r.st.st_mode)) return {};
    return r.host;
}

bool dosPathOfHost(const std::string& hostPath, DosPath* out) {
    int best = -1;
    size_t bestLength = 0;
    for (int d = 0; d < MaxDrives; ++d) {
        if (!driveMapped(d) || isVolumeDrive(d)) continue;
        const std::string& root = driveRoot(d);
        bool inside = root == "/" ? hostPath[0] == '/'
                                  : hostPath.compare(0, root.size(), root) == 0 &&
                                        (hostPath.size() == root.size() || hostPath[root.size()] == '/');
        if (inside && (best < 0 || root.size() > bestLength)) {
            best = d;
            bestLength = root.size();
        }
    }
    if (best < 0) return false;
    DosPath path;
    path.drive = best;
    std::string dir = driveRoot(best);
    size_t pos = bestLength;
    while (pos < hostPath.size()) {
        while (pos < hostPath.size() && hostPath[pos] == '/') ++pos;
        if (pos >= hostPath.size()) break;
        size_t end = hostPath.find('/', pos);
        if (end == std::string::npos) end = hostPath.size();
        std::string name = hostPath.substr(pos, end - pos);
        pos = end;
        if (name == ".") continue;
        auto table = namesOf(dir);
        if (!table) return false;
        auto it = table->entries.find(name);
        if (it == table->entries.end()) return false;
        path.components.emplace_back(it->second.dos());
        appendHost(dir, name);
    }
    *out = std::move(path);
    return true;
}

}  // namespace kob::dos
