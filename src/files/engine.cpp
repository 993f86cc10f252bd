// The copy, move and delete engine over the file layer: destinations, the walk of the marked entries,
// the recursive tree copy and delete, and the checks that keep every operation inside what was asked.
#include "files/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/attr.h"
#include "window/input.h"

namespace kob::files {

namespace {

enum class Operation { Copy, Move };

// A file-layer result of 0 or -1 as the engine's.
EngineResult doneWhenOk(files::Status status) { return status.ok() ? EngineResult::Done : EngineResult::Failed; }

// The key word of the input state: the one abort signal of every operation here.
KeyWord& keyWord() { return win::input().key; }

// Bounded copy into a fixed buffer; false (and an empty text) when it does not fit.
bool copyText(char* out, size_t capacity, const char* text) {
    size_t n = std::strlen(text);
    if (n + 1 > capacity) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
}

bool equalIgnoringCase(const char* a, const char* b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b)) return false;
    return *a == *b;
}

void clearRow(const EngineView& view) {
    if (view.clearRow) view.clearRow(view.context);
}
void writeRow(const EngineView& view, int column, const char* text, bool inColourZero) {
    if (view.writeRow) view.writeRow(view.context, column, text, inColourZero);
}
void entryLook(const EngineView& view, size_t index, EntryLook look) {
    if (view.entryLook) view.entryLook(view.context, index, look);
}

// One identity of a directory on the walk's way down, to see a loop.
struct Place {
    uint64_t device, inode;
};

// What a move's tree copy copied, level by level: its delete half removes exactly these.
struct Copied {
    std::string name;          // the DOS name in its directory
    files::EntryState state;   // a file as it was copied; for a directory only its identity counts
    bool directory = false;
    std::vector<Copied> inside;
};

// A tree walk: its copy buffer, the mount it must stay on and the directories it is inside.
struct TreeWalk {
    void* buffer = nullptr;
    unsigned size = 0;
    files::CopyFlush flush = files::CopyFlush::Always;  // a move's copies reach the disk before their sources go
    uint64_t mount = 0;
    std::vector<Place> ancestors;
    // An entry of a listing was gone when its turn came (deleted, or renamed: its data may not be
    // anywhere else), so the copy is not the whole tree; the walk goes on with the rest.
    bool incomplete = false;

    bool startAtCurrent() {
        dos::EntryIdentity id;
        if (files::entryIdentity(".", &id).failed() || !id.reachable) return false;
        mount = id.mount;
        ancestors.assign(1, Place{id.device, id.inode});
        return true;
    }
    // True when a directory may be entered: not a link, on the same mount, not one it is inside.
    bool staysInside(const dos::EntryIdentity& id) const {
        if (id.link || !id.reachable || id.mount != mount) return false;
        for (const Place& p : ancestors)
            if (p.device == id.device && p.inode == id.inode) return false;
        return true;
    }
};

// The check before every entry of a tree level: a key left in the key word, or a key waiting now,
// abandons it.
bool treeAbandoned() {
    if (keyWord() != NoKey) return true;
    keyWord() = files::pollKey();
    return keyWord() != NoKey;
}

enum class Listing { Entries, Empty, Unreadable };

// The search of the current directory for all entries, past the leading "." and "..". A walk tells
// directories from files and nothing more, so the other attribute bits are not read. A directory that
// cannot be read is told from an empty one: its contents would be lost to a move or a delete.
Listing firstEntry(dos::FindData* data) {
    if (files::findFirst("*.*", dos::AttrAll, data, dos::SearchDetail::Kind).failed()) {
        const dos::DosError code = files::lastErrorCode();
        return code == dos::DosError::FileNotFound || code == dos::DosError::NoMoreFiles ? Listing::Empty
                                                                                         : Listing::Unreadable;
    }
    while (data->name[0] == '.')
        if (files::findNext(data).failed()) return Listing::Empty;
    return Listing::Entries;
}

// `record`, for a move: what was copied goes there.
EngineResult copyLevel(TreeWalk& walk, const char* destination, std::vector<Copied>* record) {
    // The destination and a separator: one buffer serves the files of this level.
    // (Room for the separator; a path formed from it is checked against the limit when it is formed.)
    char path[TreePathBytes + 1];
    if (!copyText(path, sizeof path - 1, destination)) return EngineResult::Failed;
    files::addSeparator(path, sizeof path);
    size_t base = std::strlen(path);

    dos::FindData entry;
    switch (firstEntry(&entry)) {
    case Listing::Entries: break;
    case Listing::Empty: return EngineResult::Done;
    case Listing::Unreadable: return EngineResult::Failed;
    }
    auto stop = [&](EngineResult result) {
        dos::findClose(&entry);
        return result;
    };
    // The level's entries in one step over its listing (see deleteLevel); each copy still looks at its
    // destination's directory by its path, so the copy goes where that name leads now.
    std::optional<files::Step> level;
    do {
        if (treeAbandoned()) return stop(EngineResult::Abandoned);
        if (entry.attribute & dos::AttrVolume) continue;
        size_t nameLength = std::strlen(entry.name);
        if (base + nameLength > TreePathBytes - 1) return stop(EngineResult::Failed);
        std::memcpy(path + base, entry.name, nameLength + 1);

        if (!level) level.emplace(files::StepOver::CurrentListing);
        dos::EntryIdentity id;
        if (entry.attribute & dos::AttrDirectory) {
            files::EntryState state;
            if (files::entryIdentity(entry.name, &id).failed() || files::entryState(entry.name, &state).failed()) {
                walk.incomplete = true;  // gone since the listing
                continue;
            }
            level.reset();
            // A link, another mount or a loop cannot be copied as what it is: the tree is incomplete,
            // so a move keeps its source.
            if (!walk.staysInside(id)) return stop(EngineResult::Failed);
            char inner[TreePathBytes + 1];
            if (files::makeDirectoryLike(entry.name, destination, inner, sizeof inner).failed() ||
                std::strlen(inner) > TreePathBytes - 1)
                return stop(EngineResult::Failed);
            if (files::enterDirectory(entry.name).failed()) return stop(EngineResult::Failed);
            std::vector<Copied>* inside = nullptr;
            if (record) {
                record->push_back(Copied{entry.name, state, true, {}});
                inside = &record->back().inside;
            }
            walk.ancestors.push_back({id.device, id.inode});
            const EngineResult result = copyLevel(walk, inner, inside);
            walk.ancestors.pop_back();
            if (files::enterDirectory("..").failed()) return stop(EngineResult::Failed);
            if (result != EngineResult::Done) return stop(result);
        } else {
            // A move copies exactly the file it will remove: as it is now, checked again when it goes.
            files::EntryState state;
            if (record && files::entryState(entry.name, &state).failed()) {
                walk.incomplete = true;  // gone since the listing
                continue;
            }
            files::CopyAs as;
            as.listed = record ? &state.id : nullptr;
            as.sourceHostName = true;
            // Never onto another name of the file itself.
            const files::CopyResult result = files::copyFile(entry.name, path, walk.buffer, walk.size, walk.flush,
                                                             files::CopyOnto::NeverItself, as);
            if (result == files::CopyResult::Failed && files::entryIdentity(entry.name, &id).failed()) {
                walk.incomplete = true;  // gone since the listing
                continue;
            }
            if (result != files::CopyResult::Done)
                return stop(result == files::CopyResult::Abandoned ? EngineResult::Abandoned : EngineResult::Failed);
            if (record) record->push_back(Copied{entry.name, state, false, {}});
        }
    } while (files::findNext(&entry).ok());
    return EngineResult::Done;
}

// A move's delete half in the current directory: each file only while it is still what was copied, each
// directory once its copied contents are gone and it is empty. Done when all of them went.
EngineResult deleteCopied(const std::vector<Copied>& copied) {
    EngineResult result = EngineResult::Done;
    for (const Copied& c : copied) {
        if (treeAbandoned()) return EngineResult::Failed;
        const char* name = c.name.c_str();
        if (c.directory) {
            files::EntryState now;
            if (files::entryState(name, &now).failed() || !(now.id == c.state.id) || files::enterDirectory(name).failed()) {
                result = EngineResult::Failed;  // another directory has the name now: it stays
                continue;
            }
            if (deleteCopied(c.inside) != EngineResult::Done) result = EngineResult::Failed;
            if (files::enterDirectory("..").failed()) return EngineResult::Failed;
            if (files::removeDirectory(name).failed()) result = EngineResult::Failed;
            continue;
        }
        // A file goes only while it is what was copied (deleteUnchanged checks that itself); a link holds no
        // data of its own and goes while what it reaches is.
        dos::EntryIdentity id;
        files::EntryState now;
        const bool gone = files::entryIdentity(name, &id).ok() &&
                          (id.link ? files::entryState(name, &now).ok() && now == c.state && files::deleteLink(name).ok()
                                   : files::deleteUnchanged(name, c.state).ok());
        if (!gone) result = EngineResult::Failed;
    }
    return result;
}

// True when the last call failed because the name no longer reaches anything (nor its directory does),
// not for a drive that stopped answering.
bool goneSinceListing() {
    const dos::DosError code = files::lastErrorCode();
    return !dos::criticalFlag() && (code == dos::DosError::FileNotFound || code == dos::DosError::PathNotFound);
}

// A level's entries in the order of their host inode numbers, in which the host takes a directory's files
// away fastest (not in that of their names); any the host did not list there now keep their order after
// the others.
void inInodeOrder(std::vector<dos::FindData>* entries) {
    const std::vector<std::string> order = files::namesByInode(".");
    if (order.empty()) return;
    std::unordered_map<std::string_view, size_t> rankOf;
    rankOf.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) rankOf.emplace(order[i], i);
    std::vector<std::pair<size_t, size_t>> ranked(entries->size());  // (rank, place as listed)
    for (size_t i = 0; i < entries->size(); ++i) {
        const auto it = rankOf.find((*entries)[i].name);
        ranked[i] = {it == rankOf.end() ? order.size() : it->second, i};
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<dos::FindData> sorted;
    sorted.reserve(entries->size());
    for (const auto& [rank, place] : ranked) sorted.push_back((*entries)[place]);
    *entries = std::move(sorted);
}

EngineResult deleteLevel(TreeWalk& walk) {
    dos::FindData found;
    switch (firstEntry(&found)) {
    case Listing::Entries: break;
    case Listing::Empty: return EngineResult::Done;
    case Listing::Unreadable: return EngineResult::Failed;
    }
    // The whole listing first, then its entries one by one in the host's order.
    std::vector<dos::FindData> entries;
    do entries.push_back(found);
    while (files::findNext(&found).ok());
    inInodeOrder(&entries);
    EngineResult result = EngineResult::Done;
    std::optional<files::Step> level;
    for (const dos::FindData& entry : entries) {
        if (treeAbandoned()) return EngineResult::Failed;
        if (entry.attribute & dos::AttrVolume) continue;
        // The level's entries in one step over its listing: the directory's path is looked at once, and
        // each delete's own look at the directory afterwards serves the next entry, which is reached in the
        // directory it was listed in. It ends for the walk into a subdirectory (and a poll that lets
        // other tasks run ends its looks).
        if (!level) level.emplace(files::StepOver::CurrentListing);
        if (entry.listed == dos::ListedKind::PlainFile) {
            // Listed as a plain file: it goes by its name with no look of its own first. A delete never
            // follows a link, so a link put in its place meanwhile goes as a link; a file gone meanwhile
            // is not there to delete. A refusal (a read-only file, or a link to a directory or to a read-only
            // file that took the name) is looked at as any entry is, below.
            if (files::deleteFile(entry.name).ok() || goneSinceListing()) continue;
            if (files::lastErrorCode() != dos::DosError::AccessDenied) {
                result = EngineResult::Failed;
                continue;
            }
        }
        dos::EntryIdentity id;
        if (files::entryIdentity(entry.name, &id).failed()) continue;
        if (id.link) {
            // Removed as a link: what it points to is outside the tree.
            if (files::deleteLink(entry.name).failed()) result = EngineResult::Failed;
            continue;
        }
        if (entry.attribute & dos::AttrDirectory) {
            level.reset();
            if (!walk.staysInside(id) || files::enterDirectory(entry.name).failed()) {
                result = EngineResult::Failed;
                continue;
            }
            walk.ancestors.push_back({id.device, id.inode});
            if (deleteLevel(walk) != EngineResult::Done) result = EngineResult::Failed;
            walk.ancestors.pop_back();
            if (files::enterDirectory("..").failed()) return EngineResult::Failed;
            if (files::removeDirectory(entry.name).failed()) result = EngineResult::Failed;
        } else if (files::deleteFile(entry.name).failed()) {
            result = EngineResult::Failed;
        }
    }
    return result;
}

// The volume and directory bits of an entry of the current directory, by its name (the other bits are not
// read); false when it is not there.
bool attributesOf(const char* name, uint8_t* attributes) {
    dos::FindData data;
    if (files::findFirst(name, dos::AttrAll, &data, dos::SearchDetail::Kind).failed()) return false;
    bool found = false;
    do {
        if (equalIgnoringCase(data.name, name)) {
            *attributes = data.attribute;
            found = true;
            break;
        }
    } while (files::findNext(&data).ok());
    dos::findClose(&data);
    return found;
}

// A copy forces its data to the disk itself only where it replaces a file. A move's sources go only after
// one flush of the whole destination file system for the batch of copies before them (commitVolume), so
// no source is removed before its copy is on the disk, at the price of one flush instead of one a file.
files::CopyFlush flushFor(Operation op) {
    return op == Operation::Move ? files::CopyFlush::BeforeVolumeFlush : files::CopyFlush::WhenReplacing;
}

// A source file of a move whose copy is complete: it goes once the batch's copies are on the disk, and only
// while it is still what was copied.
struct PendingSource {
    std::string name;
    files::EntryState state;
    bool link = false;
    bool copyOnDisk = false;  // the copy forced itself to the disk
};

// What became of one marked entry.
enum class EntryOutcome {
    Done,       // copied or moved, or nothing to do (a volume label), or given up by the user with a key
    Left,       // not (completely) copied or moved; the walk goes on, the operation reports it
    Failed,     // a file could not be copied: this destination stops
};

// One marked entry, with the source directory current; `listed` is the host file it was listed as.
EntryOutcome workOnEntry(Operation op, const Selection& source, const char* name, const dos::HostId* listed,
                         const char* target, void* buffer, std::vector<PendingSource>* pending) {
    // The source directory is looked at once for all the looks at the entry below.
    files::Step step;
    uint8_t attributes = 0;
    bool known = attributesOf(name, &attributes);
    if (known && (attributes & dos::AttrVolume)) return EntryOutcome::Done;
    // The name must still reach the file it was listed for: after a change outside the shell it may
    // reach a neighbour, which nobody marked.
    files::EntryState before;
    if (!known || files::entryState(name, &before).failed() || (listed && listed->known() && !(before.id == *listed)))
        return EntryOutcome::Left;
    dos::EntryIdentity id;
    bool identified = files::entryIdentity(name, &id).ok();
    auto backToSource = [&] { return files::changeDirectory(source.directory) != nullptr; };

    if (attributes & dos::AttrDirectory) {
        step.end();
        if (files::enterDirectory(name).failed()) return EntryOutcome::Left;
        if (destinationInside(target)) return backToSource() ? EntryOutcome::Left : EntryOutcome::Failed;
        // The destination directory under the source's own host name, made in the destination's directory.
        char directory[DestinationBytes];
        const size_t directoryLength = static_cast<size_t>(nameOf(target) - target);
        std::memcpy(directory, target, directoryLength);
        directory[directoryLength] = '\0';
        char inner[DestinationBytes];
        if (!backToSource() || files::makeDirectoryLike(name, directory, inner, sizeof inner).failed() ||
            files::enterDirectory(name).failed() || !files::stillListed(".", before.id)) {
            return backToSource() ? EntryOutcome::Left : EntryOutcome::Failed;
        }
        TreeWalk walk;
        walk.buffer = buffer;
        walk.size = CopyBufferBytes;
        walk.flush = flushFor(op);
        std::vector<Copied> copied;
        const EngineResult result = walk.startAtCurrent()
                                        ? copyLevel(walk, inner, op == Operation::Move ? &copied : nullptr)
                                        : EngineResult::Failed;
        bool left = walk.incomplete;
        if (op == Operation::Move && result == EngineResult::Done && !walk.incomplete) {
            if (identified && id.link) {
                // A marked link: its contents were copied; the link goes, what it points to stays.
                if (!backToSource()) return EntryOutcome::Failed;
                left = files::deleteLink(name).failed();
            } else {
                // The copies on the disk first, then exactly what was copied goes.
                left = files::commitVolume(inner).failed() || deleteCopied(copied) != EngineResult::Done;
                if (!backToSource()) return EntryOutcome::Failed;
                left = left || files::removeDirectory(name).failed();
            }
        }
        if (!backToSource()) return EntryOutcome::Failed;
        if (result == EngineResult::Failed) return EntryOutcome::Failed;
        return left ? EntryOutcome::Left : EntryOutcome::Done;
    }

    // A file, under its own host name at the destination. Another name of the very same host file is the
    // source itself: nothing is written.
    files::CopyAs as;
    as.listed = &before.id;
    as.sourceHostName = true;
    bool onDisk = false;
    as.reachedDisk = &onDisk;
    const files::CopyResult result =
        files::copyFile(name, target, buffer, CopyBufferBytes, flushFor(op), files::CopyOnto::NeverItself, as);
    if (result == files::CopyResult::NotListed) return EntryOutcome::Left;
    if (result == files::CopyResult::Failed) return EntryOutcome::Failed;
    if (result == files::CopyResult::Done && op == Operation::Move)
        pending->push_back(PendingSource{name, before, identified && id.link, onDisk});
    return EntryOutcome::Done;
}

// The sources of a batch of moved files, with their directory current: once all of the batch's copies
// are on the disk, each goes while it is still what was copied (a read-only one stays, in both places).
// Where every copy forced its own data to the disk, only the destination directory's names are left to
// force. False when any stays.
bool removeSources(const char* destination, const std::vector<PendingSource>& pending) {
    if (pending.empty()) return true;
    const bool allOnDisk =
        std::all_of(pending.begin(), pending.end(), [](const PendingSource& p) { return p.copyOnDisk; });
    if ((allOnDisk ? files::commitDirectory(destination) : files::commitVolume(destination)).failed()) return false;
    bool all = true;
    for (const PendingSource& p : pending) {
        const files::Status removed =
            p.link ? files::deleteLink(p.name.c_str()) : files::deleteUnchanged(p.name.c_str(), p.state);
        if (removed.failed()) all = false;
    }
    return all;
}

// The walk of the marked entries; a move's files whose copies are complete go into `pending`.
EngineResult walkMarked(Operation op, const Selection& source, const char* destination, size_t length,
                        const EngineView& view, void* buffer, bool* left, std::vector<PendingSource>* pending) {
    for (size_t i = 0; i < source.count; ++i) {
        // The key word holds a scan code alone here; ESC's is 0.
        if (keyWord() == ScanEsc) return EngineResult::Abandoned;
        KeyWord key = files::pollKey();
        keyWord() = key == NoKey ? NoKey : scanOf(key);
        if (keyWord() == ScanEsc) return EngineResult::Abandoned;

        const char* name = nameOf(source.paths[i]);
        entryLook(view, i, EntryLook::Working);
        char target[DestinationBytes];
        if (length + std::strlen(name) + 1 > sizeof target) return EngineResult::Failed;
        std::memcpy(target, destination, length);
        std::memcpy(target + length, name, std::strlen(name) + 1);
        char line[32];
        std::snprintf(line, sizeof line, op == Operation::Copy ? "  Copy  %-13s" : "  Move  %-13s", name);
        writeRow(view, 0, line, false);

        const EntryOutcome outcome =
            workOnEntry(op, source, name, source.listed ? &source.listed[i] : nullptr, target, buffer, pending);
        entryLook(view, i, EntryLook::Marked);
        if (outcome == EntryOutcome::Failed) return EngineResult::Failed;
        if (outcome == EntryOutcome::Left) *left = true;
    }
    return EngineResult::Done;
}

// The walk of the marked entries for one destination: Done, Failed, or Abandoned after ESC. `left` is set
// when an entry was not completely done.
EngineResult walkEntries(Operation op, const Selection& source, const char* destination, size_t length,
                         const EngineView& view, void* buffer, bool* left) {
    std::vector<PendingSource> pending;
    const EngineResult walked = walkMarked(op, source, destination, length, view, buffer, left, &pending);
    // However the walk ended, the files copied completely are moved.
    if (!removeSources(destination, pending)) *left = true;
    return walked;
}

void finish(const EngineView& view) {
    if (view.finish) view.finish(view.context);
}

// The start of Copy and Move: the buffer, or the alert and the marks cleared.
std::unique_ptr<unsigned char[]> startOperation(const EngineView& view) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[CopyBufferBytes]);
    if (!buffer) {
        if (view.alert) view.alert(view.context, "Unable to allocate memory.");
        finish(view);
    }
    return buffer;
}

}  // namespace

const char* nameOf(const char* path) { return path + files::directoryPartLength(path); }

EngineResult prepareDestination(const char* sourceDirectory, char* destination, const EngineView& view,
                                size_t* length) {
    // A write-protected destination is refused before anything is written to it.
    bool ok = files::enterOrMakeDirectory(destination).ok() && files::checkWritable(destination).ok();
    if (ok && equalIgnoringCase(sourceDirectory, destination)) ok = false;
    bool back = files::changeDirectory(sourceDirectory) != nullptr;
    if (!ok || !back) {
        if (view.repaintMenuBar) view.repaintMenuBar(view.context);
        return EngineResult::Failed;
    }
    files::addSeparator(destination, DestinationBytes);
    *length = std::strlen(destination);

    // "  to  " and the destination, without its separator unless that follows the colon.
    char shown[DestinationBytes];
    size_t keep = *length;
    if (keep > 1 && destination[keep - 2] != ':') --keep;
    if (keep > 80) keep = 80;
    std::memcpy(shown, destination, keep);
    shown[keep] = '\0';
    char line[DestinationBytes + 8];
    std::snprintf(line, sizeof line, "  to  %s", shown);
    files::displayForm(line);
    clearRow(view);
    writeRow(view, DestinationColumn, line, true);
    keyWord() = NoKey;
    return EngineResult::Done;
}

bool destinationInside(const char* destinationPath) {
    char text[DestinationBytes];
    if (!copyText(text, sizeof text, destinationPath)) return false;
    for (;;) {
        size_t length = std::strlen(text);
        if (length == 0 || text[length - 1] == ':') return false;
        if (files::sameDirectory(text, nullptr)) return true;
        size_t cut = files::directoryPartLength(text);
        if (cut == 0 || text[cut - 1] != '\\') return false;
        text[cut - 1] = '\0';
    }
}

EngineResult copyTree(const char* destination, void* buffer, unsigned size, files::CopyFlush flush) {
    TreeWalk walk;
    walk.buffer = buffer;
    walk.size = size;
    walk.flush = flush;
    if (!walk.startAtCurrent()) return EngineResult::Failed;
    const EngineResult result = copyLevel(walk, destination, nullptr);
    return result == EngineResult::Done && walk.incomplete ? EngineResult::Failed : result;
}

EngineResult deleteTree() {
    TreeWalk walk;
    if (!walk.startAtCurrent()) return EngineResult::Failed;
    return deleteLevel(walk);
}

EngineResult deleteEntry(const char* directory, const char* name, uint8_t attributes, const dos::HostId* listed) {
    if (listed && !files::stillListed(name, *listed)) return EngineResult::Failed;
    dos::EntryIdentity id;
    if (files::entryIdentity(name, &id).failed()) return EngineResult::Failed;
    if (id.link) return doneWhenOk(files::deleteLink(name));
    if (!(attributes & dos::AttrDirectory))
        return doneWhenOk(listed ? files::deleteListed(name, *listed) : files::deleteFile(name));
    if (files::enterDirectory(name).failed()) return EngineResult::Failed;
    // Entered by its name: it must be the directory listed, not one put in its place just now.
    if (listed && !files::stillListed(".", *listed)) {
        files::changeDirectory(directory);
        return EngineResult::Failed;
    }
    const EngineResult result = deleteTree();
    if (!files::changeDirectory(directory)) return EngineResult::Failed;
    // Gone only when the directory itself went too.
    const bool removed = files::removeDirectory(name).ok();
    return removed && result == EngineResult::Done ? EngineResult::Done : EngineResult::Failed;
}

EngineResult copyMarkedEntries(const Selection& source, const char* destinations, const EngineView& view) {
    auto buffer = startOperation(view);
    if (!buffer) return EngineResult::Failed;
    EngineResult result = EngineResult::Done;
    if (!source.directory || !destinations || !files::changeDirectory(source.directory)) result = EngineResult::Failed;
    const char* p = result == EngineResult::Done ? destinations : "";
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        char destination[DestinationBytes];
        size_t n = static_cast<size_t>(end - p);
        p = end;
        if (n + 1 > sizeof destination) {
            result = EngineResult::Failed;
            break;
        }
        std::memcpy(destination, end - n, n);
        destination[n] = '\0';
        if (files::sameDirectory(destination, source.directory)) {
            result = EngineResult::Failed;
            break;
        }
        size_t length = 0;
        if (prepareDestination(source.directory, destination, view, &length) != EngineResult::Done) {
            result = EngineResult::Failed;
            break;
        }
        bool left = false;
        const EngineResult walked =
            walkEntries(Operation::Copy, source, destination, length, view, buffer.get(), &left);
        if (walked == EngineResult::Failed || left) result = EngineResult::Failed;
        if (walked == EngineResult::Abandoned) break;  // ESC ends the whole operation
    }
    buffer.reset();
    finish(view);
    return result;
}

EngineResult moveMarkedEntries(const Selection& source, const char* destination, const EngineView& view) {
    auto buffer = startOperation(view);
    if (!buffer) return EngineResult::Failed;
    char target[DestinationBytes];
    if (!source.directory || !destination || !files::changeDirectory(source.directory) ||
        !copyText(target, sizeof target, destination) || files::sameDirectory(target, source.directory))
        return EngineResult::Failed;
    // Sources on a write-protected disk could not go after their copies: the move would be a copy.
    if (files::checkWritable(source.directory).failed()) return EngineResult::Failed;
    size_t length = 0;
    if (prepareDestination(source.directory, target, view, &length) != EngineResult::Done) return EngineResult::Failed;
    bool left = false;
    const EngineResult walked = walkEntries(Operation::Move, source, target, length, view, buffer.get(), &left);
    buffer.reset();
    finish(view);
    return walked == EngineResult::Failed || left ? EngineResult::Failed : EngineResult::Done;
}

}  // namespace kob::files
