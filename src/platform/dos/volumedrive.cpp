// The DOS calls on drives held by a volume (a FAT disk image, an archive): paths become volume paths,
// listings become searches, files become handles of the volume range.
#include "platform/dos/volumedrive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/sjis.h"
#include "platform/dos/archive.h"
#include "platform/dos/attr.h"
#include "platform/dos/driveops.h"
#include "platform/dos/drives.h"
#include "platform/dos/fatvolume.h"
#include "platform/dos/image.h"
#include "platform/dos/names.h"

namespace kob::dos {

namespace {

struct VolumeDrive {
    bool file = false;  // the drive is mapped to a file
    Volume volume;      // mounted; empty when the file would not mount
    // The file and partition it holds: two drives on the same disk would each keep their own copy of its
    // tables and write over each other's changes.
    uint64_t device = 0;
    uint64_t inode = 0;
    unsigned partition = 0;
    std::string source;  // the entry of the map, to mount it again
};

VolumeDrive g_drives[MaxDrives];
int g_fileDrives = 0;
// The last failure told for each drive: a drive mounted again after every program says it once.
std::string g_told[MaxDrives];
bool g_exitHook = false;

struct VolumeHandle {
    bool used = false;
    int drive = 0;
    int handle = 0;  // the volume's own number
    std::string path;
    // The entry's number (VolumeEntry::number) as it was opened; a write may change it (a file's first
    // cluster), so it is looked up again after one.
    uint64_t number = 0;
    bool written = false;
};
VolumeHandle g_handles[MaxVolumeHandles];

// A search on a volume takes the whole directory at its start: the records are small and a volume's
// directory changes only through this layer.
struct VolumeSearch {
    uint32_t id = 0;  // 0: free
    std::vector<FindData> found;
    size_t next = 0;
};
// As many as the host drives' searches: one open on every level of the deepest walk.
constexpr int VolumeSearchSlots = 64;
VolumeSearch g_searches[VolumeSearchSlots];
uint32_t g_nextSearch = 1;

// What stands for a host device in a volume drive's identities: far above any device number the host
// gives, one per drive.
uint64_t driveDevice(int drive) { return 0xFFFFFFFFFFFFFF00ull | static_cast<uint64_t>(drive); }

std::string volumePathOf(const std::vector<std::string>& components, size_t count) {
    std::string path = "\\";
    for (size_t i = 0; i < count; ++i) {
        if (i) path += '\\';
        path += components[i];
    }
    return path;
}

// A volume's failure as a host drive's would be: the hardware-level ones go through the critical-error hook,
// and the call then fails as the hook leaves it.
Status answer(int drive, Status status) {
    if (status.ok()) return status;
    switch (status.error()) {
    case DosError::WriteProtected: reportCritical(CriticalCode::WriteProtected, drive); break;
    case DosError::ReadFault: reportCritical(CriticalCode::ReadFault, drive); break;
    case DosError::WriteFault: reportCritical(CriticalCode::WriteFault, drive); break;
    default: return failWith(status.error());
    }
    return lastFailure();
}
template <typename T>
Result<T> answer(int drive, Result<T> result) {
    if (result.ok()) return result;
    return answer(drive, result.status());
}

// A path on a volume drive, parsed against the drive's current directory.
struct Place {
    int drive = 0;
    Volume* volume = nullptr;
    std::vector<std::string> components;
    std::string path;  // the volume's path of the whole
};

Status placeOf(std::string_view text, Place* out) {
    if (text.empty()) return failWith(DosError::PathNotFound);
    DosPath parsed;
    if (const DosError e = parseDosPath(text, &parsed); e != DosError::None) return failWith(e);
    if (fullDosLength(parsed.components) >= PathBytes) return failWith(DosError::PathNotFound);
    if (!driveMapped(parsed.drive)) return failWith(DosError::InvalidDrive);
    if (!checkDriveReady(parsed.drive)) return lastFailure();
    out->drive = parsed.drive;
    out->volume = driveVolume(parsed.drive);
    if (!out->volume) return failWith(DosError::InvalidDrive);
    out->components = std::move(parsed.components);
    out->path = volumePathOf(out->components, out->components.size());
    return {};
}

Status look(const Place& p, std::string_view path, VolumeEntry* entry) {
    return p.volume->ops->look(p.volume->self, path, entry);
}

bool isDirectory(const VolumeEntry& e) { return (e.attributes & AttrDirectory) != 0; }

// The bits an entry shows: as on a host drive, a directory never carries the archive bit.
uint8_t shownAttributes(const VolumeEntry& e) {
    const uint8_t bits = e.attributes & AttrAll & ~AttrVolume;
    return isDirectory(e) ? static_cast<uint8_t>(bits & ~AttrArchive) : bits;
}

// The directory holding the place must be there and be a directory.
Status parentThere(const Place& p) {
    if (p.components.size() <= 1) return {};
    VolumeEntry e;
    const Status s = look(p, volumePathOf(p.components, p.components.size() - 1), &e);
    if (s.failed()) {
        if (s.error() == DosError::FileNotFound) return failWith(DosError::PathNotFound);
        return answer(p.drive, s);
    }
    if (!isDirectory(e)) return failWith(DosError::PathNotFound);
    return {};
}

// The place of an entry about to be made: not the root, a valid new DOS name, in a directory that is there.
Status newEntryPlace(std::string_view path, Place* p) {
    if (placeOf(path, p).failed()) return lastFailure();
    if (p->components.empty()) return failWith(DosError::AccessDenied);
    std::string dosName;
    if (!normaliseNewName(p->components.back(), &dosName)) return failWith(DosError::PathNotFound);
    return parentThere(*p).failed() ? lastFailure() : Status{};
}

// The entry the place names, which must exist (FileNotFound, or PathNotFound for a missing directory).
Status existing(const Place& p, VolumeEntry* entry) {
    const Status s = look(p, p.path, entry);
    if (s.ok()) return s;
    if (s.error() == DosError::FileNotFound || s.error() == DosError::PathNotFound) {
        if (parentThere(p).failed()) return lastFailure();
        return failWith(DosError::FileNotFound);
    }
    return answer(p.drive, s);
}

// The entry a path names, other than the root (which no call of a file may name): its place and entry.
Status existingEntry(std::string_view path, Place* p, VolumeEntry* entry) {
    if (placeOf(path, p).failed()) return lastFailure();
    if (p->components.empty()) return failWith(DosError::AccessDenied);
    return existing(*p, entry);
}

int64_t hostSecondsOf(uint16_t date, uint16_t time) {
    time_t t = 0;
    if (!hostFromStamp(DosStamp{date, time}, &t) && !hostFromStamp(DosStamp{packDate(FirstYear, 1, 1), 0}, &t)) t = 0;
    return static_cast<int64_t>(t);
}

// A volume has no inode: an entry is told by its drive and its own number on the volume, never by its
// path, so a file put under a name later is another file. The name hash is of its DOS name in upper case,
// as a path names it whatever case the volume holds.
HostId identityOf(int drive, uint64_t number, std::string_view name) {
    return HostId{driveDevice(drive), number, 0, hostNameHash(sjis::upperAscii(name))};
}

VolumeHandle* handleOf(int handle) {
    if (!isVolumeHandle(handle)) return nullptr;
    VolumeHandle& h = g_handles[handle - FirstVolumeHandle];
    if (!h.used || !driveVolume(h.drive)) return nullptr;
    return &h;
}

Volume& volumeOf(const VolumeHandle& h) { return *driveVolume(h.drive); }

Result<int> adoptHandle(const Place& p, Result<int> opened, uint64_t number) {
    if (opened.failed()) return answer(p.drive, opened);
    for (int i = 0; i < MaxVolumeHandles; ++i) {
        if (g_handles[i].used) continue;
        g_handles[i] = VolumeHandle{true, p.drive, opened.value(), p.path, number, false};
        return Result<int>(FirstVolumeHandle + i);
    }
    (void)p.volume->ops->close(p.volume->self, opened.value());
    return failWith(DosError::TooManyOpenFiles);
}

void copyName(char* out, std::string_view name) {
    const size_t n = name.size() < NameBytes ? name.size() : NameBytes;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

FindData recordOf(uint8_t attribute, uint16_t date, uint16_t time, uint32_t size, std::string_view name) {
    FindData d{};
    d.attribute = attribute;
    d.date = date;
    d.time = time;
    d.size = size;
    d.fullSize = size;
    copyName(d.name, name);
    return d;
}

void endSearch(VolumeSearch& s) { s = VolumeSearch{}; }

VolumeSearch* searchOf(uint32_t id) {
    if (!isVolumeSearch(id)) return nullptr;
    for (VolumeSearch& s : g_searches)
        if (s.id == id) return &s;
    return nullptr;
}

VolumeSearch* newSearch() {
    VolumeSearch* oldest = &g_searches[0];
    for (VolumeSearch& s : g_searches) {
        if (s.id == 0) {
            oldest = &s;
            break;
        }
        if (s.id < oldest->id) oldest = &s;
    }
    endSearch(*oldest);
    oldest->id = VolumeSearchBit | g_nextSearch++;
    if (g_nextSearch == VolumeSearchBit) g_nextSearch = 1;
    return oldest;
}

Status advance(VolumeSearch* s, FindData* data) {
    if (s->next >= s->found.size()) {
        endSearch(*s);
        data->search = 0;
        return failWith(DosError::NoMoreFiles);
    }
    *data = s->found[s->next++];
    data->search = s->id;
    return {};
}

void closeHandlesOf(int drive) {
    for (VolumeHandle& h : g_handles)
        if (h.used && h.drive == drive) h = VolumeHandle{};
}

bool regularFile(const std::string& path, struct stat* st) {
    return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// A free aside name in the directory of the place: "TMP" + a five-digit number + ".$$$".
constexpr unsigned AsideNumbers = 100000;
bool asideName(const Place& p, std::string* path) {
    const std::string dir = volumePathOf(p.components, p.components.size() - 1);
    for (unsigned n = 0; n < AsideNumbers; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "TMP%05u.$$$", n);
        std::string candidate = dir == "\\" ? dir + name : dir + "\\" + name;
        VolumeEntry e;
        const Status s = look(p, candidate, &e);
        if (s.failed() && s.error() == DosError::FileNotFound) {
            *path = std::move(candidate);
            return true;
        }
        if (s.failed()) return false;
    }
    return false;
}

// Closes the drive's files and lets its volume go, flushed.
void releaseDrive(int drive) {
    VolumeDrive& d = g_drives[drive];
    closeHandlesOf(drive);
    if (d.volume) {
        (void)d.volume.ops->flush(d.volume.self);
        d.volume.ops->unmount(d.volume.self);
    }
    if (d.file) --g_fileDrives;
    d = VolumeDrive{};
}

void tell(int drive, const std::string& reason) {
    if (g_told[drive] == reason) return;
    g_told[drive] = reason;
    std::fprintf(stderr, "kob: drive %c: %s\n", 'A' + drive, reason.c_str());
}

}  // namespace

bool mapDriveFile(int drive, std::string_view hostPath, std::string* label) {
    if (drive < 0 || drive >= MaxDrives) return false;
    releaseDrive(drive);  // a letter given twice in the map: the last entry holds
    std::string file(hostPath);
    unsigned partition = 0;
    struct stat st;
    if (!regularFile(file, &st)) {
        const ImagePath split = splitImagePartition(hostPath);
        file.assign(split.path);
        partition = split.partition;
        if (split.path.size() == hostPath.size() || !regularFile(file, &st)) return false;
    }
    VolumeDrive& d = g_drives[drive];
    d.file = true;
    d.source.assign(hostPath);
    d.device = static_cast<uint64_t>(st.st_dev);
    d.inode = static_cast<uint64_t>(st.st_ino);
    d.partition = partition;
    ++g_fileDrives;
    if (!g_exitHook) {
        g_exitHook = true;
        std::atexit(unmountDriveVolumes);
    }
    int twin = -1;
    for (int i = 0; i < MaxDrives && twin < 0; ++i) {
        const VolumeDrive& o = g_drives[i];
        if (i != drive && o.volume && o.device == d.device && o.inode == d.inode && o.partition == partition) twin = i;
    }
    std::string reason;
    SectorDevice device;
    ImageOpened opened;
    Status mounted = twin >= 0 ? failWith(DosError::SharingViolation) : openDiskImage(file, partition, &device, &opened);
    if (twin >= 0) {
        reason = file + ": the same disk as drive " + std::string(1, static_cast<char>('A' + twin)) + ":";
    } else if (mounted.ok()) {
        mounted = fat::mountFat(device, &d.volume);
        // Only its size made it a plain image: it may still be an archive.
        if (mounted.failed()) mounted = mountArchive(file, &d.volume);
        if (mounted.failed()) reason = file + ": no FAT12 or FAT16 file system on the disk";
    } else {
        const std::string imageReason = file + ": " + opened.reason;
        std::string archiveReason;
        mounted = mountArchive(file, &d.volume, &archiveReason);
        // A file that is no archive either is reported as the image it did not open as.
        if (mounted.failed())
            reason = archiveReason.find(": not an archive: ") != std::string::npos ? imageReason : archiveReason;
    }
    if (mounted.failed()) {
        d.volume = Volume{};
        tell(drive, reason);
        label->clear();
        return true;
    }
    g_told[drive].clear();
    VolumeInfo info;
    if (d.volume.ops->info(d.volume.self, &info).ok()) {
        std::string text = info.label;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text.resize(sjis::fitBytes(text, LabelBytes));
        *label = text;
    }
    return true;
}

void unmountDriveVolumes() {
    for (int i = 0; i < MaxDrives; ++i) releaseDrive(i);
    for (VolumeSearch& s : g_searches) endSearch(s);
    for (std::string& told : g_told) told.clear();
    g_fileDrives = 0;
}

int volumeHandleCount() {
    int n = 0;
    for (const VolumeHandle& h : g_handles) n += h.used;
    return n;
}

void remountDriveVolumes() {
    std::string sources[MaxDrives];
    for (int i = 0; i < MaxDrives; ++i) {
        if (!g_drives[i].file) continue;
        sources[i] = g_drives[i].source;
        releaseDrive(i);
    }
    for (VolumeSearch& s : g_searches) endSearch(s);
    // In the map's order, so a disk mapped twice is refused on the same drive as before.
    for (int i = 0; i < MaxDrives; ++i) {
        std::string label;
        if (sources[i].empty() || mapDriveFile(i, sources[i], &label)) continue;
        // The file went: the drive stays one of the map's files, not ready until it is back.
        VolumeDrive& d = g_drives[i];
        d.file = true;
        d.source = sources[i];
        ++g_fileDrives;
        tell(i, sources[i] + ": the file is gone");
    }
}

bool anyVolumeDrive() { return g_fileDrives > 0; }

bool isVolumeDrive(int drive) { return drive >= 0 && drive < MaxDrives && g_drives[drive].file; }

Volume* driveVolume(int drive) {
    if (!isVolumeDrive(drive) || !g_drives[drive].volume) return nullptr;
    return &g_drives[drive].volume;
}

bool onVolumeDrive(std::string_view path) {
    if (g_fileDrives == 0) return false;
    int drive = currentDrive();
    if (path.size() >= 2 && path[1] == ':' && !sjis::isLead(static_cast<unsigned char>(path[0]))) {
        const char c = path[0];
        if (c >= 'a' && c <= 'z') drive = c - 'a';
        else if (c >= 'A' && c <= 'Z') drive = c - 'A';
        else return false;
    }
    return isVolumeDrive(drive);
}

namespace {

// No host path: `host` stays empty, so a host call never reaches a file by it, and `st` is made from the
// entry, so the callers that tell a directory from a file or compare two places see what a walk gives.
DosError volumeResolve(int drive, const std::vector<std::string>& components, ResolveMode mode, Resolved* out) {
    if (!checkDriveReady(drive)) return lastError();
    Place p;
    p.drive = drive;
    p.volume = driveVolume(drive);
    p.components = components;
    p.path = volumePathOf(components, components.size());
    Resolved r;
    r.drive = drive;
    r.components = components;
    r.name = components.empty() ? std::string() : components.back();
    r.hostName = r.name;
    if (mode == ResolveMode::Parent) {
        if (parentThere(p).failed()) return lastError();
        *out = std::move(r);
        return DosError::None;
    }
    VolumeEntry e;
    Status s = look(p, p.path, &e);
    if (s.failed() && s.error() != DosError::FileNotFound && s.error() != DosError::PathNotFound)
        return answer(drive, s).error();
    if (s.failed()) {
        if (parentThere(p).failed()) return lastError();
        if (mode != ResolveMode::MayBeNew) {
            setLastError(DosError::FileNotFound);
            return DosError::FileNotFound;
        }
    } else {
        r.exists = true;
        const bool directory = isDirectory(e) || components.empty();
        r.st.st_mode = directory ? (S_IFDIR | 0755) : (S_IFREG | ((e.attributes & AttrReadOnly) ? 0444 : 0644));
        r.st.st_dev = static_cast<dev_t>(driveDevice(drive));
        r.st.st_ino = static_cast<ino_t>(e.number);
        r.st.st_size = e.size;
        r.st.st_mtim.tv_sec = static_cast<time_t>(hostSecondsOf(e.date, e.time));
        r.entryType = directory ? DT_DIR : DT_REG;
    }
    *out = std::move(r);
    return DosError::None;
}

Status volumeFindFirst(std::string_view pattern, uint8_t attributes, FindData* data) {
    *data = FindData{};
    Place p;
    if (placeOf(pattern, &p).failed()) {
        if (lastError() == DosError::FileNotFound) setLastError(DosError::PathNotFound);
        return lastFailure();
    }
    if (p.components.empty()) return failWith(DosError::NoMoreFiles);
    const std::string mask = p.components.back();
    const size_t depth = p.components.size() - 1;
    const std::string dir = volumePathOf(p.components, depth);
    std::vector<VolumeEntry> entries;
    if (const Status listed = p.volume->ops->list(p.volume->self, dir, &entries); listed.failed()) {
        if (listed.error() == DosError::FileNotFound || listed.error() == DosError::PathNotFound)
            return failWith(DosError::PathNotFound);
        return answer(p.drive, listed);
    }
    VolumeSearch* s = newSearch();
    const bool root = depth == 0;
    if (root && (attributes & AttrVolume)) {
        const std::string label = volumeLabel(p.drive);
        std::string fields = label;
        const size_t base = sjis::fitBytes(label, BaseBytes);
        if (label.size() > base) fields = label.substr(0, base) + "." + label.substr(base);
        if (!label.empty() && matchesPattern(mask, fields))
            s->found.push_back(recordOf(AttrVolume, packDate(FirstYear, 1, 1), 0, 0, label));
    }
    if (attributes != AttrVolume) {
        if (!root) {
            VolumeEntry self;
            if (look(p, dir, &self).failed()) self = VolumeEntry{};
            if (matchesPattern(mask, ".")) s->found.push_back(recordOf(AttrDirectory, self.date, self.time, 0, "."));
            if (matchesPattern(mask, ".."))
                s->found.push_back(recordOf(AttrDirectory, self.date, self.time, 0, ".."));
        }
        constexpr uint8_t Special = AttrHidden | AttrSystem | AttrDirectory;
        for (const VolumeEntry& e : entries) {
            if ((e.attributes & Special) & ~attributes) continue;
            if (!matchesPattern(mask, e.name)) continue;
            FindData d = recordOf(shownAttributes(e), e.date, e.time, e.size, e.name);
            d.host = identityOf(p.drive, e.number, e.name);
            s->found.push_back(d);
        }
    }
    if (advance(s, data).failed()) return failWith(DosError::FileNotFound);
    return {};
}

Status volumeFindNext(FindData* data) {
    VolumeSearch* s = searchOf(data->search);
    if (!s) return failWith(DosError::NoMoreFiles);
    return advance(s, data);
}

void volumeFindClose(FindData* data) {
    if (VolumeSearch* s = searchOf(data->search)) endSearch(*s);
    data->search = 0;
}

Result<int> volumeOpen(std::string_view path, OpenMode mode, OpenedFile* opened) {
    Place p;
    VolumeEntry e;
    if (existingEntry(path, &p, &e).failed()) return lastFailure();
    if (isDirectory(e)) return failWith(DosError::AccessDenied);
    const Result<int> handle = adoptHandle(p, p.volume->ops->open(p.volume->self, p.path, mode), e.number);
    if (handle.ok() && opened) {
        opened->hostName = e.name;
        FileStatus& st = opened->status;
        st = FileStatus{};
        st.size = e.size;
        st.hostMode = (e.attributes & AttrReadOnly) ? 0444 : 0644;
        st.hostSeconds = hostSecondsOf(e.date, e.time);
        st.hostDevice = driveDevice(p.drive);
        st.hostInode = e.number;
    }
    return handle;
}

Result<int> volumeCreate(std::string_view path, bool exclusive, CreatedFile* created) {
    Place p;
    if (newEntryPlace(path, &p).failed()) return lastFailure();
    VolumeEntry e;
    const Status there = look(p, p.path, &e);
    if (there.ok() && (exclusive || isDirectory(e))) return failWith(exclusive ? DosError::FileExists : DosError::AccessDenied);
    // Its number is looked up at its first identity: the entry may be new.
    const Result<int> handle = adoptHandle(p, p.volume->ops->create(p.volume->self, p.path, 0), 0);
    if (handle.ok()) g_handles[handle.value() - FirstVolumeHandle].written = true;
    if (handle.ok() && created) {
        *created = CreatedFile{};
        created->path = fullDosForm(p.drive, p.components);
        created->drive = p.drive;
        created->directory.assign(p.components.begin(), p.components.end() - 1);
        created->hostName = p.components.back();
    }
    return handle;
}

Result<int64_t> volumeRead(int handle, void* buffer, size_t count) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Volume& v = volumeOf(*h);
    return answer(h->drive, v.ops->read(v.self, h->handle, buffer, count));
}

Result<int64_t> volumeWrite(int handle, const void* data, size_t count) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Volume& v = volumeOf(*h);
    h->written = true;
    return answer(h->drive, v.ops->write(v.self, h->handle, data, count));
}

Result<int64_t> volumeSeek(int handle, int64_t offset, SeekFrom from) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Volume& v = volumeOf(*h);
    return answer(h->drive, v.ops->seek(v.self, h->handle, offset, from));
}

Status volumeClose(int handle) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Volume& v = volumeOf(*h);
    const int drive = h->drive;
    const int own = h->handle;
    *h = VolumeHandle{};
    return answer(drive, v.ops->close(v.self, own));
}

Status volumeCommit(int handle) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Volume& v = volumeOf(*h);
    return answer(h->drive, v.ops->flush(v.self));
}

Status volumeGetStamp(int handle, DosStamp* stamp) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Volume& v = volumeOf(*h);
    return answer(h->drive, v.ops->handleDateTime(v.self, h->handle, &stamp->date, &stamp->time));
}

Status volumeSetStamp(int handle, DosStamp stamp) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    Volume& v = volumeOf(*h);
    return answer(h->drive, v.ops->setHandleDateTime(v.self, h->handle, stamp.date, stamp.time));
}

Status volumeHandleIdentity(int handle, HostId* id) {
    VolumeHandle* h = handleOf(handle);
    if (!h) return failWith(DosError::InvalidHandle);
    if (h->written) {
        Volume& v = volumeOf(*h);
        VolumeEntry e;
        if (const Status s = v.ops->look(v.self, h->path, &e); s.failed()) return answer(h->drive, s);
        h->number = e.number;
        h->written = false;
    }
    const size_t slash = h->path.find_last_of('\\');
    *id = identityOf(h->drive, h->number, std::string_view(h->path).substr(slash + 1));
    return {};
}

Status volumeDataExtent(int handle, int64_t from, int64_t* start, int64_t* end) {
    // A DOS disk keeps no holes: the rest of the file is one stretch.
    const Result<int64_t> size = volumeSeek(handle, 0, SeekFrom::End);
    if (size.failed()) return size.status();
    *start = from < size.value() ? from : size.value();
    *end = size.value();
    return volumeSeek(handle, *start, SeekFrom::Start).status();
}

Status volumeListedIdentity(std::string_view path, HostId* id, int64_t* size, int64_t* modified) {
    Place p;
    VolumeEntry e;
    if (existingEntry(path, &p, &e).failed()) return lastFailure();
    *id = identityOf(p.drive, e.number, e.name);
    if (size) *size = isDirectory(e) ? 0 : e.size;
    constexpr int64_t NanosecondsPerSecond = 1000000000;
    if (modified) *modified = hostSecondsOf(e.date, e.time) * NanosecondsPerSecond;
    return {};
}

Status volumeEntryIdentity(std::string_view path, EntryIdentity* identity) {
    Place p;
    if (placeOf(path, &p).failed()) return lastFailure();
    VolumeEntry e;
    if (existing(p, &e).failed()) return lastFailure();
    *identity = EntryIdentity{};
    identity->directory = p.components.empty() || isDirectory(e);
    identity->reachable = true;
    identity->device = driveDevice(p.drive);
    identity->inode = e.number;
    identity->mount = identity->device;
    return {};
}

std::string volumeNameOf(std::string_view path) {
    Place p;
    VolumeEntry e;
    if (placeOf(path, &p).failed() || p.components.empty() || existing(p, &e).failed()) return {};
    return e.name;
}

Status volumeGetAttributes(std::string_view path, uint8_t* attributes) {
    Place p;
    VolumeEntry e;
    if (existingEntry(path, &p, &e).failed()) return lastFailure();
    *attributes = shownAttributes(e);
    return {};
}

Status volumeSetAttributes(std::string_view path, uint8_t attributes) {
    Place p;
    VolumeEntry e;
    if (existingEntry(path, &p, &e).failed()) return lastFailure();
    if (isDirectory(e)) attributes &= static_cast<uint8_t>(~AttrArchive);
    return answer(p.drive, p.volume->ops->setAttributes(p.volume->self, p.path, attributes));
}

Status volumeDelete(std::string_view path) {
    Place p;
    VolumeEntry e;
    if (existingEntry(path, &p, &e).failed()) return lastFailure();
    if (isDirectory(e)) return failWith(DosError::AccessDenied);
    return answer(p.drive, p.volume->ops->remove(p.volume->self, p.path));
}

Status volumeDeleteUnchanged(std::string_view path, const HostId& id, int64_t size, int64_t modified) {
    HostId now;
    int64_t nowSize = 0;
    int64_t nowModified = 0;
    if (volumeListedIdentity(path, &now, &nowSize, &nowModified).failed()) return lastFailure();
    if (!(now == id) || (size >= 0 && (nowSize != size || nowModified != modified)))
        return failWith(DosError::AccessDenied);
    return volumeDelete(path);
}

// The two places of a rename or a replace: on one drive, neither the root, the first an entry that is
// there (into *e), the second in a directory that is there.
Status movePlaces(std::string_view from, std::string_view to, Place* a, Place* b, VolumeEntry* e) {
    if (placeOf(from, a).failed() || placeOf(to, b).failed()) return lastFailure();
    if (a->drive != b->drive) return failWith(DosError::NotSameDevice);
    if (a->components.empty() || b->components.empty()) return failWith(DosError::AccessDenied);
    if (existing(*a, e).failed()) return lastFailure();
    return parentThere(*b).failed() ? lastFailure() : Status{};
}

Status volumeRename(std::string_view from, std::string_view to) {
    Place a, b;
    VolumeEntry e;
    if (movePlaces(from, to, &a, &b, &e).failed()) return lastFailure();
    VolumeEntry taken;
    if (look(b, b.path, &taken).ok()) return a.path == b.path ? Status{} : failWith(DosError::AccessDenied);
    std::string dosName;
    if (!normaliseNewName(b.components.back(), &dosName)) return failWith(DosError::AccessDenied);
    // DOS renames a directory only within its parent.
    const bool sameParent = a.components.size() == b.components.size() &&
                            std::equal(a.components.begin(), a.components.end() - 1, b.components.begin());
    if (isDirectory(e) && !sameParent) return failWith(DosError::AccessDenied);
    return answer(a.drive, a.volume->ops->rename(a.volume->self, a.path, b.path));
}

Status volumeReplace(std::string_view from, std::string_view to, bool replace) {
    Place a, b;
    VolumeEntry e;
    if (movePlaces(from, to, &a, &b, &e).failed()) return lastFailure();
    const VolumeOps& ops = *a.volume->ops;
    void* self = a.volume->self;
    VolumeEntry old;
    if (look(b, b.path, &old).failed())
        return answer(a.drive, ops.rename(self, a.path, b.path));
    if (!replace) return failWith(DosError::FileExists);
    if (isDirectory(old) || (old.attributes & AttrReadOnly)) return failWith(DosError::AccessDenied);
    std::string aside;
    if (!asideName(b, &aside)) return failWith(DosError::AccessDenied);
    if (const Status s = ops.rename(self, b.path, aside); s.failed()) return answer(a.drive, s);
    if (const Status s = ops.rename(self, a.path, b.path); s.failed()) {
        (void)ops.rename(self, aside, b.path);
        return answer(a.drive, s);
    }
    // Both names hold a complete file now; the old one goes.
    (void)ops.remove(self, aside);
    return {};
}

Status volumeMakeDirectory(std::string_view path) {
    Place p;
    if (newEntryPlace(path, &p).failed()) return lastFailure();
    VolumeEntry e;
    if (look(p, p.path, &e).ok()) return failWith(DosError::AccessDenied);
    return answer(p.drive, p.volume->ops->makeDirectory(p.volume->self, p.path));
}

Status volumeMakeNamedDirectory(std::string_view parent, std::string_view hostName, std::string* dosName) {
    // A host name without an 8.3 form gets the alias it shows under on a host drive.
    std::string name;
    if (!normaliseNewName(sjis::fromUtf8(hostName), &name) && !normaliseNewName(aliasFor(hostName, 1), &name))
        return failWith(DosError::PathNotFound);
    std::string text(parent);
    if (text.empty() || (text.back() != '\\' && text.back() != '/' && text.back() != ':')) text += '\\';
    text += name;
    Place p;
    if (placeOf(text, &p).failed()) return lastFailure();
    VolumeEntry e;
    if (look(p, p.path, &e).ok()) {
        if (!isDirectory(e)) return failWith(DosError::AccessDenied);
        *dosName = e.name;
        return {};
    }
    if (volumeMakeDirectory(text).failed()) return lastFailure();
    *dosName = name;
    return {};
}

Status volumeRemoveDirectory(std::string_view path) {
    Place p;
    VolumeEntry e;
    if (existingEntry(path, &p, &e).failed()) return lastFailure();
    if (!isDirectory(e)) return failWith(DosError::AccessDenied);
    const std::vector<std::string>& current = driveDirectory(p.drive);
    if (current.size() >= p.components.size() &&
        std::equal(p.components.begin(), p.components.end(), current.begin()))
        return failWith(DosError::RemoveCurrentDirectory);
    return answer(p.drive, p.volume->ops->removeDirectory(p.volume->self, p.path));
}

Status volumeCommitDrive(std::string_view path) {
    Place p;
    if (placeOf(path, &p).failed()) return lastFailure();
    return answer(p.drive, p.volume->ops->flush(p.volume->self));
}

bool volumeFreeBytes(int drive, uint64_t* bytes) {
    if (!checkDriveReady(drive)) return false;
    Volume* v = driveVolume(drive);
    VolumeInfo info;
    if (!v || answer(drive, v->ops->info(v->self, &info)).failed()) return false;
    *bytes = info.freeBytes;
    return true;
}

bool volumeWriteProtected(const Resolved& place) {
    Volume* v = driveVolume(place.drive);
    VolumeInfo info;
    return v && v->ops->info(v->self, &info).ok() && info.writeProtected;
}

Status volumeFindFirstOf(std::string_view pattern, uint8_t attributes, FindData* data, SearchDetail) {
    return volumeFindFirst(pattern, attributes, data);
}

// A volume has no host names: the path's own last name is the entry.
DosError volumeResolveLeaf(std::string_view text, std::string_view, Resolved* out) {
    return resolvePath(text, ResolveMode::MayBeNew, out);
}

Result<int> volumeCreateFile(std::string_view path, bool exclusive, uint32_t, CreatedFile* created) {
    return volumeCreate(path, exclusive, created);
}

Status volumeResolveDestination(std::string_view path, Destination* out, std::string_view) {
    out->exactHost.clear();  // a volume's names are its own 8.3 names
    return Status{resolvePath(path, ResolveMode::MayBeNew, &out->place)};
}

bool volumeReachedByAlias(const Destination&) { return false; }  // no aliases: every name is its own

Result<int> volumeCreateBeside(const Destination&, std::string_view, std::string_view path, uint32_t,
                               CreatedFile* created) {
    return volumeCreate(path, true, created);
}

// A DOS disk names every file: the caller makes a named one.
Result<int> volumeCreateUnnamed(const Destination&, uint32_t, CreatedFile*) {
    return failWith(DosError::InvalidFunction);
}
Status volumeNameUnnamed(int, CreatedFile*, const Destination&, std::string_view, std::string_view) {
    return failWith(DosError::InvalidFunction);
}

int64_t volumeCopyBlock(int, int, size_t) { return CopyBlockUnavailable; }  // through the buffer

void volumeStartWriting(int, int64_t, int64_t) {}  // the volume writes its disk when flushed

Status volumeCopyHostMode(const FileStatus&, int) { return {}; }  // a DOS disk keeps no permission bits

Status volumeSetHostTime(int handle, const FileStatus& from) {
    return volumeSetStamp(handle, stampFromHost(static_cast<time_t>(from.hostSeconds)));
}

Status volumeIdentityOfHandle(int handle, std::string_view, HostId* id) { return volumeHandleIdentity(handle, id); }

Status volumeReplaceNamed(std::string_view from, std::string_view to, std::string_view, bool replace) {
    return volumeReplace(from, to, replace);
}

Status volumeReplaceCreated(const CreatedFile& from, std::string_view to, std::string_view, bool replace) {
    return volumeReplace(from.path, to, replace);
}

Status volumeReplaceCreatedAt(const CreatedFile& from, const Destination&, std::string_view toPath, std::string_view,
                              bool replace) {
    return volumeReplace(from.path, toPath, replace);
}

Status volumeDeleteCreated(const CreatedFile& file) {
    const Status removed = volumeDelete(file.path);
    return removed.ok() || removed.error() == DosError::FileNotFound ? Status{} : removed;
}

Status volumeDeleteLink(std::string_view) { return failWith(DosError::AccessDenied); }  // a DOS disk has no links

// No inode order on a volume: the caller keeps its own.
std::vector<std::string> volumeNamesByInode(std::string_view) { return {}; }

bool volumeReady(int drive) { return driveVolume(drive) != nullptr; }

}  // namespace

const DriveOps volumeDriveOps = {
    .resolve = volumeResolve,
    .resolveHostLeaf = volumeResolveLeaf,
    .findFirst = volumeFindFirstOf,
    .findNext = volumeFindNext,
    .findClose = volumeFindClose,
    .open = volumeOpen,
    .create = volumeCreateFile,
    .resolveDestination = volumeResolveDestination,
    .reachedByAlias = volumeReachedByAlias,
    .createNewFileBeside = volumeCreateBeside,
    .createUnnamedBeside = volumeCreateUnnamed,
    .nameUnnamed = volumeNameUnnamed,
    .read = volumeRead,
    .write = volumeWrite,
    .copyBlock = volumeCopyBlock,
    .close = volumeClose,
    .commit = volumeCommit,
    .startWriting = volumeStartWriting,
    .copyHostMode = volumeCopyHostMode,
    .seek = volumeSeek,
    .dataExtent = volumeDataExtent,
    .getStamp = volumeGetStamp,
    .setStamp = volumeSetStamp,
    .setHostTime = volumeSetHostTime,
    .handleIdentity = volumeIdentityOfHandle,
    .openHandles = volumeHandleCount,
    .commitVolume = volumeCommitDrive,
    .commitDirectory = volumeCommitDrive,  // an image is flushed whole
    .deleteFile = volumeDelete,
    .deleteUnchanged = volumeDeleteUnchanged,
    .rename = volumeRename,
    .replace = volumeReplaceNamed,
    .replaceCreated = volumeReplaceCreated,
    .replaceCreatedAt = volumeReplaceCreatedAt,
    .deleteCreated = volumeDeleteCreated,
    .entryIdentity = volumeEntryIdentity,
    .deleteLink = volumeDeleteLink,
    .hostNameOf = volumeNameOf,
    .listedIdentity = volumeListedIdentity,
    .namesByInode = volumeNamesByInode,
    .getAttributes = volumeGetAttributes,
    .setAttributes = volumeSetAttributes,
    .makeDirectory = volumeMakeDirectory,
    .makeHostDirectory = volumeMakeNamedDirectory,
    .removeDirectory = volumeRemoveDirectory,
    .ready = volumeReady,
    .freeBytes = volumeFreeBytes,
    .writeProtected = volumeWriteProtected,
};

}  // namespace kob::dos
