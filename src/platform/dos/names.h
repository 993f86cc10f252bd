// DOS names for host names: 8.3 upper-case Shift-JIS names, with a deterministic alias (NAME~N.EXT) for
// every host name that has no 8.3 form, kept per directory and rebuilt when the directory changes.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/hostdir.h"

namespace kob::dos {

constexpr size_t BaseBytes = 8;
constexpr size_t ExtensionBytes = 3;
constexpr size_t NameBytes = 12;  // "NAME1234.EXT"

// True for a single-byte character DOS does not allow in a name: control characters, blank and
// " * + , . / : ; < = > ? [ \ ] |. (The dot is allowed once, as the separator.)
bool isForbiddenByte(unsigned char c);

// True when a Shift-JIS name is a valid 8.3 name as it stands: base of 1 to 8 bytes, an optional dot and
// extension of 1 to 3 bytes, no forbidden character, no lower-case letter.
bool isPlainName(std::string_view sjisName);

// Upper-cases a name given by the shell and checks it can be made on the host; false for a name with
// wildcards, forbidden characters or more than 8.3 bytes (never cut: a cut name would be another file).
bool normaliseNewName(std::string_view name, std::string* dosName);

// The alias of a host name (UTF-8) for the number n: "NAME~N.EXT" from the name's characters, with
// forbidden characters replaced by "_", blanks and extra dots dropped, never splitting a double-byte pair.
std::string aliasFor(std::string_view hostName, int n);

// DOS wildcard match of a name against a pattern, field by field as DOS does: "*" fills the rest of the
// base or extension with "?", "?" matches any character or none at the end of a field. "*.*" matches all.
bool matchesPattern(std::string_view pattern, std::string_view dosName);
// True when the pattern matches every name a host entry can have ("*.*", "????????.???"): a search then
// need not look at each name.
bool matchesEveryName(std::string_view pattern);
bool hasWildcards(std::string_view pattern);
// The one DOS name that a pattern without wildcards matches: its base and extension cut as the match
// cuts them (8 and 3 bytes, a double-byte character kept whole), in upper case. A search looks that
// name up instead of matching the pattern against every name of the directory.
std::string nameMatchedBy(std::string_view plainPattern);

// One entry of a table: a record in the table's storage with its host name (UTF-8) and DOS name (Shift-JIS,
// upper case) right behind it, so an entry costs its names' bytes and a few more.
struct NameEntry {
    uint16_t hostBytes = 0;
    uint8_t dosBytes = 0;  // DosIsHost set: the DOS name is the host name's bytes, held once
    // What the directory listing said the entry is (a dirent d_type: DT_REG for a plain file, never for a
    // link), DT_UNKNOWN (0) where it did not say or the layer made or replaced the entry itself.
    unsigned char type = 0;
    static constexpr uint8_t DosIsHost = 0x80;

    NameEntry() = default;
    NameEntry(uint16_t host, uint8_t dos, unsigned char listed) : hostBytes(host), dosBytes(dos), type(listed) {}
    // Its names are behind it in the table: an entry is referred to where it is, never copied away.
    NameEntry(const NameEntry&) = delete;
    NameEntry& operator=(const NameEntry&) = delete;

    std::string_view host() const { return {reinterpret_cast<const char*>(this + 1), hostBytes}; }
    std::string_view dos() const {
        const char* names = reinterpret_cast<const char*>(this + 1);
        if (dosBytes & DosIsHost) return {names, hostBytes};
        return {names + hostBytes, dosBytes};
    }
};

// A table's entries in byte order of their host names, found by host name as in a map: one block of
// records, and their places in it in host-name order. Iterating gives (host name, entry) pairs.
struct NameEntries {
    std::vector<char> records;   // NameEntry records with their names, each at an even place
    std::vector<uint32_t> order;  // the records' places, in host-name order
    size_t unused = 0;            // bytes of records that were removed, kept until the block is rewritten

    NameEntries() = default;
    // A copy's records are made anew where their bytes were copied to.
    NameEntries(const NameEntries& other);
    NameEntries& operator=(const NameEntries& other);
    NameEntries(NameEntries&&) = default;
    NameEntries& operator=(NameEntries&&) = default;

    using value_type = std::pair<std::string_view, const NameEntry&>;
    struct Arrow {
        value_type pair;
        const value_type* operator->() const { return &pair; }
    };
    struct iterator {
        const NameEntries* entries = nullptr;
        size_t at = 0;  // in host-name order
        value_type operator*() const {
            const NameEntry& e = entries->record(entries->order[at]);
            return {e.host(), e};
        }
        Arrow operator->() const { return {**this}; }
        iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator==(const iterator& other) const { return at == other.at; }
    };
    size_t size() const { return order.size(); }
    bool empty() const { return order.empty(); }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, order.size()}; }
    iterator find(std::string_view host) const;
    size_t count(std::string_view host) const { return find(host) == end() ? 0 : 1; }
    const NameEntry& at(std::string_view host) const;  // an entry of empty names when it is not there
    // The first entry whose host name is not below `host`, in host-name order.
    size_t lowerBound(std::string_view host) const;
    const NameEntry& record(uint32_t place) const { return *reinterpret_cast<const NameEntry*>(&records[place]); }
    NameEntry& record(uint32_t place) { return *reinterpret_cast<NameEntry*>(&records[place]); }
};

// Names to places, by open addressing: each slot holds a place + 1 (0: empty), and the name is the one
// the place holds; a power of two of slots, at most three quarters used, no tombstones.
struct NameIndex {
    std::vector<uint32_t> slots;
    size_t used = 0;
    size_t size() const { return used; }
};

// Hashing of names that a lookup may give as a string_view, without making a string of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <typename T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

// One host directory's names, in byte order of the host names, and the index of their DOS names. An entry
// found stays where it is while the table is held: a table changes only while no one else holds it.
struct NameTable {
    NameEntries entries;
    NameIndex byDos;       // places of `entries`, by DOS name
    size_t aliasLike = 0;  // host names whose DOS form may hold "~", as an alias does
    // Plain names held by one entry that others have in other letter case (each of those holds an
    // alias and takes the plain name once it is free): how many wait for each.
    NameMap<size_t> waiting;
    // Per group of aliases that differ only in their number of the same many digits, named by the
    // group's first alias ("NAME~1.EXT", "NAM~10.EXT"): every number of the group below this is taken.
    // Learnt by the layer's own changes, which number new names from it; a built table knows none.
    NameMap<int> aliasesTaken;
    const NameEntry* find(std::string_view dosName) const;  // case-insensitive

    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
};

// Builds the table for a list of host names (any order); pure, used by the cache below and by tests.
// With the directory's previous table, names still present keep the DOS names they had, so deleting or
// renaming one aliased file never hands its number to a neighbour (a marked name then still names the
// same file); only new names are numbered, with numbers still free.
// `fresh`, when given, tells whether the table numbers every name as a first reading would (always so
// without a previous table); it is found in one read-only pass over the table, without a second build.
std::shared_ptr<const NameTable> buildNameTable(std::vector<std::string> hostNames,
                                                const NameTable* previous = nullptr, bool* fresh = nullptr);
// How many tables were built so far in this process (tests and diagnostics).
uint64_t nameTableBuilds();
// Grows whenever a DOS name may have come to mean another host entry than before: a host name numbered
// otherwise by a rebuild, a table dropped (read afresh later) or all forgotten. Names of entries that only
// came or went never change it: a name gone cannot reach its old entry, as that entry is gone too.
uint64_t nameRenumberings();

// The table of a host directory, from the cache while the directory's inode, modification and change
// times are unchanged, else rebuilt on the cached one; nullptr with errno set when the directory cannot
// be read. A directory first seen in this run is numbered afresh, in byte order.
// `known`, when given, is the stat of hostDir the caller took just now (a path walk has it already).
std::shared_ptr<const NameTable> namesOf(const std::string& hostDir, const struct stat* known = nullptr);
void forgetNames(const std::string& hostDir);  // after the layer itself changed the directory: rebuilt next
// The cached table of a host directory when the cache holds it for exactly the state `st` describes;
// nullptr otherwise (never read afresh here).
std::shared_ptr<const NameTable> cachedNames(const std::string& hostDir, const struct stat& st);

// A change the layer makes to a directory itself, begun just before the host call and ended after it
// succeeded: the cached table then takes the change in place of a new read and rebuild, as long as the
// directory had the cached times at the beginning (else something outside changed it: rebuilt next).
// The result is the table a rebuild on the cached one would give.
struct OwnChange {
    std::string hostDir;
    bool current = false;  // the cached table matched the directory when the change began
    DirectoryRef dir;      // hostDir held open, when the change goes through it: looked at by it afterwards
    bool renewsListed = false;  // the change is inside the listed directory of the step under way
};
// What a change does: only to files (one made, named, replaced or taken away, or a link to one), which
// leads no directory's path elsewhere; or maybe to a directory or to a link to one.
enum class ChangeOf { Files, AnyEntry };
// `known`, when given, is the directory's stat taken just before (by the walk that found the name).
// `dir`, when given, is hostDir open, the directory the change's host call goes to.
OwnChange beginOwnChange(const std::string& hostDir, const struct stat* known = nullptr, DirectoryRef dir = nullptr,
                         ChangeOf of = ChangeOf::AnyEntry);
// `removed` and `added` are host names, either empty; an added name already present keeps its DOS name.
void endOwnChange(const OwnChange& change, std::string_view removed, std::string_view added);
void forgetAllNames();                         // numbers every directory afresh (a new drive map)

// One step of work, as one file's copy: the stat of a directory taken in it serves the rest of the step
// instead of a look of its own, the way one look at the start would. Steps nest; the stats go when the
// outermost ends, and all of them at the beginning of any change the layer makes, which notes the stat
// of its directory after the change instead.
void beginStep();
// A step over the listed entries of the host directory `listedDir` (a tree walk's level), which is looked
// at by its path now: that look holds for the whole step, so each entry is reached in the directory it
// was listed in. A change of files only (ChangeOf::Files) in another directory, as a copy's destination,
// leaves it as it is; after one inside the listed directory, the look at it through its descriptor takes
// its place; any other change ends it. A plain step where another step is under way already.
void beginListedStep(const std::string& listedDir);
void endStep();
bool stepStat(const std::string& hostDir, struct stat* st);  // false outside a step or when not noted
void noteStepStat(const std::string& hostDir, const struct stat& st);
void forgetStepStats();  // before other code may run in the middle of a step (a yield to other tasks)

}  // namespace kob::dos
