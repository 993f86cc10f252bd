// Paths inside a FAT volume walked from the root directory, one directory read per name.
#include "platform/dos/fatlookup.h"

#include "platform/dos/attr.h"
#include "platform/dos/volume.h"

namespace kob::dos::fat {

Status walk(Fs* fs, const std::vector<std::string_view>& names, size_t count, uint32_t* cluster,
            std::vector<uint32_t>* passed) {
    uint32_t at = RootCluster;
    for (size_t i = 0; i < count; ++i) {
        uint8_t packed[ShortNameBytes];
        if (!packName(names[i], packed)) return failWith(DosError::PathNotFound);
        Directory dir;
        Status loaded = loadDirectory(fs, at, &dir);
        if (loaded.failed()) return loaded;
        int64_t slot = findName(dir, packed);
        if (slot < 0 || !(dir.slot(static_cast<uint32_t>(slot))[FieldAttributes] & AttrDirectory))
            return failWith(DosError::PathNotFound);
        at = entryCluster(dir.slot(static_cast<uint32_t>(slot)));
        if (!isDataCluster(fs->table, at)) return failWith(DosError::InvalidData);
        if (passed) passed->push_back(at);
    }
    *cluster = at;
    return {};
}

Status findParent(Fs* fs, std::string_view path, Parent* out, DosError badName) {
    std::vector<std::string_view> names;
    if (!splitVolumePath(path, &names) || names.empty()) return failWith(DosError::PathNotFound);
    uint32_t cluster = RootCluster;
    Status walked = walk(fs, names, names.size() - 1, &cluster, &out->passed);
    if (walked.failed()) return walked;
    if (!packName(names.back(), out->name)) return failWith(badName);
    return loadDirectory(fs, cluster, &out->dir);
}

Status find(Fs* fs, std::string_view path, Found* out) {
    std::vector<std::string_view> names;
    if (!splitVolumePath(path, &names)) return failWith(DosError::PathNotFound);
    if (names.empty()) {
        out->root = true;
        return {};
    }
    Parent parent;
    Status found = findParent(fs, path, &parent, DosError::FileNotFound);
    if (found.failed()) return found;
    int64_t slot = findName(parent.dir, parent.name);
    if (slot < 0) return failWith(DosError::FileNotFound);
    out->dir = std::move(parent.dir);
    out->slot = static_cast<uint32_t>(slot);
    return {};
}

}  // namespace kob::dos::fat
