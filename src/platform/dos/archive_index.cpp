// Building an archive drive's tree from its headers: directories made for every path a member implies,
// files replaced by a later member of the same path (as extracting would), and names given per directory
// once all members are in.
#include "platform/dos/archive_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/sjis.h"
#include "platform/dos/archive_library.h"
#include "platform/dos/archive_names.h"
#include "platform/dos/time.h"

namespace kob::dos {

namespace {

constexpr size_t ScratchBytes = 16 * 1024;

// The tree while it is built: nodes found by their parent and their member name as UTF-8.
struct Builder {
    ArchiveIndex& index;
    std::vector<std::string> names;  // each node's member name as UTF-8
    std::unordered_map<std::string, uint32_t> byPath;

    static std::string key(uint32_t parent, const std::string& name) {
        std::string k(reinterpret_cast<const char*>(&parent), sizeof parent);
        return k + name;
    }
    // The child `name` of `parent`, or a new one of that name.
    uint32_t child(uint32_t parent, const std::string& name, bool* made) {
        auto [it, fresh] = byPath.try_emplace(key(parent, name), static_cast<uint32_t>(index.nodes.size()));
        *made = fresh;
        if (fresh) {
            index.nodes.emplace_back();
            index.nodes[parent].children.push_back(it->second);
            names.push_back(name);
        }
        return it->second;
    }
    const uint32_t* find(uint32_t parent, const std::string& name) const {
        auto it = byPath.find(key(parent, name));
        return it == byPath.end() ? nullptr : &it->second;
    }
};

void makeDirectory(ArchiveNode& node, DosStamp stamp) {
    node.entry.attributes = AttrDirectory;
    node.entry.date = stamp.date;
    node.entry.time = stamp.time;
    node.entry.size = 0;
    node.member = NoMember;
}

// The data of the file a hard link names (a tar link holds none of its own): false when that is no file
// of the tree.
bool linkTarget(const Builder& b, const char* target, bool asBytes, uint32_t* size, int64_t* member) {
    MemberPath path;
    if (!target || memberPath(target, asBytes, &path) != MemberPathKind::Inside) return false;
    uint32_t at = RootNode;
    for (const std::string& part : path.components) {
        const uint32_t* next = b.find(at, utf8Of(part, path.text));
        if (!next) return false;
        at = *next;
    }
    const ArchiveNode& node = b.index.nodes[at];
    if (node.isDirectory()) return false;
    *size = node.entry.size;
    *member = node.member;
    return true;
}

// Adds one member; false when it is left out. `size` is its data's length.
bool addMember(Builder& b, struct archive_entry* e, int64_t ordinal, int64_t size, bool asBytes) {
    const char* name = memberPathname(e);
    MemberPath path;
    if (!name) return false;
    const MemberPathKind kind = memberPath(name, asBytes, &path);
    if (kind == MemberPathKind::Root) return true;  // the tree's own root ("./" of a tar)
    if (kind == MemberPathKind::Unsafe) return false;
    const ArchiveLibrary& la = archiveLibrary();
    const mode_t type = la.archive_entry_filetype(e);
    const char* hardlink = memberHardlink(e);
    const bool directory = type == AE_IFDIR || path.directory;
    // A format that keeps no type (0) holds plain files.
    if (!directory && type != AE_IFREG && type != 0 && !hardlink) return false;
    const DosStamp stamp = stampFromHost(la.archive_entry_mtime_is_set(e) ? la.archive_entry_mtime(e) : 0);
    uint32_t dataSize = static_cast<uint32_t>(std::min<int64_t>(size, std::numeric_limits<uint32_t>::max()));
    int64_t dataMember = ordinal;
    if (hardlink && size == 0 && !directory && !linkTarget(b, hardlink, asBytes, &dataSize, &dataMember)) return false;

    uint32_t at = RootNode;
    const size_t last = path.components.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        const std::string part = utf8Of(path.components[i], path.text);
        bool made = false;
        const uint32_t node = b.child(at, part, &made);
        ArchiveNode& n = b.index.nodes[node];
        const bool wantDirectory = i < last || directory;
        if (wantDirectory) {
            // A directory implied before its own member takes the member's date; a file of the same name
            // gives way, as it could not stay beside the directory when extracted.
            if (made || !n.isDirectory() || i == last) makeDirectory(n, stamp);
            at = node;
            continue;
        }
        if (!made && n.isDirectory()) return false;
        n.entry.attributes = AttrArchive;
        // Read only when no one may write it (a DOS archive's read-only bit comes so); a format that keeps
        // no permissions at all gives 0.
        const mode_t perm = la.archive_entry_perm(e);
        if (perm != 0 && !(perm & (S_IWUSR | S_IWGRP | S_IWOTH))) n.entry.attributes |= AttrReadOnly;
        if (part[0] == '.') n.entry.attributes |= AttrHidden;
        n.entry.date = stamp.date;
        n.entry.time = stamp.time;
        n.entry.size = dataSize;
        n.member = dataMember;
    }
    return true;
}

// The names of every directory's entries, and their order by name for lookups.
void nameEntries(Builder& b) {
    std::vector<ArchiveNode>& nodes = b.index.nodes;
    std::vector<std::string> names;
    for (ArchiveNode& dir : nodes) {
        if (dir.children.empty()) continue;
        names.clear();
        for (uint32_t child : dir.children) names.push_back(b.names[child]);
        const std::vector<std::string> dos = dosNamesOf(names);
        for (size_t i = 0; i < dir.children.size(); ++i)
            sjis::copyBounded(nodes[dir.children[i]].entry.name, VolumeNameBytes, dos[i].c_str());
        // A node's place in the index is its number: the same for as long as the archive is the same.
        for (uint32_t child : dir.children) nodes[child].entry.number = child + 1;
        dir.byName = dir.children;
        std::sort(dir.byName.begin(), dir.byName.end(), [&nodes](uint32_t x, uint32_t y) {
            return std::strcmp(nodes[x].entry.name, nodes[y].entry.name) < 0;
        });
    }
}

}  // namespace

bool buildIndex(ArchivePass& pass, ArchiveIndex* index, std::string* reason) {
    *index = ArchiveIndex{};
    index->nodes.emplace_back();
    makeDirectory(index->nodes[RootNode], stampFromHost(0));
    index->nodes[RootNode].entry.number = RootNode + 1;
    Builder b{*index, {std::string()}, {}};
    std::vector<unsigned char> scratch;
    const ArchiveLibrary& la = archiveLibrary();
    for (;;) {
        struct archive_entry* e = nullptr;
        const PassStep step = nextMember(pass, &e, reason);
        if (step == PassStep::End) break;
        if (step == PassStep::Failed) return false;
        if (step == PassStep::Unreadable) {
            ++index->leftOut;
            continue;
        }
        int64_t size = la.archive_entry_size(e);
        if (la.archive_entry_filetype(e) == AE_IFREG && !la.archive_entry_size_is_set(e)) {
            // Only a stream that did not say its length: counted through its data.
            scratch.resize(ScratchBytes);
            size = 0;
            for (int64_t n; (n = readMember(pass, scratch.data(), scratch.size())) != 0; size += n) {
                if (n < 0) {
                    if (reason) *reason = "a member's data cannot be read";
                    return false;
                }
            }
        } else if (!skipMember(pass, reason)) {
            return false;
        }
        if (!addMember(b, e, pass.member, std::max<int64_t>(size, 0), pass.namesAsBytes)) ++index->leftOut;
    }
    nameEntries(b);
    return true;
}

Status findNode(const ArchiveIndex& index, std::string_view path, uint32_t* node) {
    const std::vector<std::string> names = volumePathNames(path);
    const std::vector<ArchiveNode>& nodes = index.nodes;
    uint32_t at = RootNode;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!nodes[at].isDirectory()) return Status(DosError::PathNotFound);
        const std::vector<uint32_t>& byName = nodes[at].byName;
        auto it = std::lower_bound(byName.begin(), byName.end(), names[i], [&nodes](uint32_t x, const std::string& n) {
            return std::strcmp(nodes[x].entry.name, n.c_str()) < 0;
        });
        if (it == byName.end() || names[i] != nodes[*it].entry.name)
            return Status(i + 1 == names.size() ? DosError::FileNotFound : DosError::PathNotFound);
        at = *it;
    }
    *node = at;
    return {};
}

}  // namespace kob::dos
