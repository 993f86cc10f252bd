// 8.3 names and aliases: plain names first, then aliases in byte order of the host names, so the same
// directory gives the same DOS names on every run; within a run a file keeps the name it showed.
#include "platform/dos/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "base/sjis.h"
#include "platform/dos/hostio.h"

namespace kob::dos {

namespace {

// The bytes below, one flag each: a name's every character is checked against them.
constexpr std::array<bool, 256> forbiddenBytes() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table[0x7F] = true;
    for (const char* p = " \"*+,./:;<=>?[\\]|"; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
    return table;
}
constexpr std::array<bool, 256> ForbiddenBytes = forbiddenBytes();
// The single bytes a plain name cannot hold: the forbidden ones and lower-case letters.
constexpr std::array<bool, 256> notInPlainNames() {
    std::array<bool, 256> table = forbiddenBytes();
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    return table;
}
constexpr std::array<bool, 256> NotInPlainNames = notInPlainNames();

}  // namespace

bool isForbiddenByte(unsigned char c) { return ForbiddenBytes[c]; }

namespace {

// Splits at the last dot; the dot cannot be a trail byte (trail bytes start at 0x40).
void splitName(std::string_view name, std::string_view* base, std::string_view* ext, bool* hasDot) {
    size_t dot = name.rfind('.');
    *hasDot = dot != std::string_view::npos;
    *base = *hasDot ? name.substr(0, dot) : name;
    *ext = *hasDot ? name.substr(dot + 1) : std::string_view{};
}

bool validField(std::string_view field, size_t maxBytes, bool allowWildcards) {
    if (field.empty() || field.size() > maxBytes) return false;
    for (size_t i = 0; i < field.size();) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        if (c < 0x80) {  // a single byte, never a lead byte: the forbidden ones are all here
            if (NotInPlainNames[c] && !(allowWildcards && (c == '*' || c == '?'))) return false;
            ++i;
            continue;
        }
        const size_t n = sjis::charLength(field, i);
        if (n == 1 && sjis::isLead(c)) return false;  // a lead byte without its trail byte
        i += n;
    }
    return true;
}

// Keeps the characters a DOS name may hold, in upper case, "_" for the others; blanks and dots go.
std::string cleanField(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = sjis::charLength(text, i);
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (n == 2) {
            out.append(text.substr(i, 2));
        } else if (c == ' ' || c == '.') {
            // dropped, as DOS names cannot hold them
        } else if (isForbiddenByte(c) || sjis::isLead(c)) {
            out.push_back('_');
        } else {
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
        }
        i += n;
    }
    return out;
}

// Expands one field of a pattern to its fixed width: "*" becomes "?" to the end, short fields pad with
// blanks. Double-byte characters take two places.
std::string expandField(std::string_view field, size_t width) {
    std::string out;
    for (size_t i = 0; i < field.size() && out.size() < width;) {
        if (field[i] == '*') {
            out.append(width - out.size(), '?');
            break;
        }
        size_t n = sjis::charLength(field, i);
        if (out.size() + n > width) break;
        out.append(field.substr(i, n));
        i += n;
    }
    out.append(width - out.size(), ' ');
    return out;
}

}  // namespace

bool isPlainName(std::string_view name) {
    if (name == "." || name == "..") return false;
    std::string_view base, ext;
    bool hasDot;
    splitName(name, &base, &ext, &hasDot);
    if (!validField(base, BaseBytes, false)) return false;
    if (hasDot && !validField(ext, ExtensionBytes, false)) return false;
    return true;
}

bool normaliseNewName(std::string_view name, std::string* dosName) {
    std::string upper = sjis::upperAscii(name);
    if (!isPlainName(upper)) return false;
    *dosName = upper;
    return true;
}

namespace {

// The alias of a name already in Shift-JIS.
std::string aliasFromSjis(std::string_view view, int n) {
    while (!view.empty() && (view.front() == '.' || view.front() == ' ')) view.remove_prefix(1);
    std::string_view base, ext;
    bool hasDot;
    splitName(view, &base, &ext, &hasDot);
    std::string cleanBase = cleanField(base);
    std::string cleanExt = cleanField(ext);
    std::string suffix = "~" + std::to_string(n);
    if (cleanBase.empty()) cleanBase = "_";
    size_t room = BaseBytes > suffix.size() ? BaseBytes - suffix.size() : 0;
    std::string out = cleanBase.substr(0, sjis::fitBytes(cleanBase, room));
    out += suffix;
    cleanExt.resize(sjis::fitBytes(cleanExt, ExtensionBytes));
    if (!cleanExt.empty()) out += "." + cleanExt;
    return out;
}

}  // namespace

std::string aliasFor(std::string_view hostName, int n) { return aliasFromSjis(sjis::fromUtf8(hostName), n); }

bool hasWildcards(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); i += sjis::charLength(pattern, i))
        if (pattern[i] == '*' || pattern[i] == '?') return true;
    return false;
}

bool matchesPattern(std::string_view pattern, std::string_view dosName) {
    if (dosName == "." || dosName == "..") {
        // DOS keeps these as blank-padded dots: only patterns of all wildcards or the same dots match.
        if (pattern == dosName) return true;
        for (char c : pattern)
            if (c != '*' && c != '?' && c != '.') return false;
        return true;
    }
    std::string_view pBase, pExt, nBase, nExt;
    bool pDot, nDot;
    splitName(pattern, &pBase, &pExt, &pDot);
    splitName(dosName, &nBase, &nExt, &nDot);
    std::string p = expandField(pBase, BaseBytes) + expandField(pExt, ExtensionBytes);
    std::string s = expandField(nBase, BaseBytes) + expandField(nExt, ExtensionBytes);
    std::string pu = sjis::upperAscii(p);
    for (size_t i = 0; i < pu.size(); ++i)
        if (pu[i] != '?' && pu[i] != s[i]) return false;
    return true;
}

std::string nameMatchedBy(std::string_view plainPattern) {
    std::string_view base, ext;
    bool hasDot;
    splitName(plainPattern, &base, &ext, &hasDot);
    auto field = [](std::string_view text, size_t width) {
        std::string f = expandField(text, width);
        f.erase(f.find_last_not_of(' ') + 1);
        return f;
    };
    std::string name = field(base, BaseBytes);
    const std::string extension = field(ext, ExtensionBytes);
    if (!extension.empty()) name += "." + extension;
    return sjis::upperAscii(name);
}

bool matchesEveryName(std::string_view pattern) {
    std::string_view base, ext;
    bool hasDot;
    splitName(pattern, &base, &ext, &hasDot);
    const std::string p = expandField(base, BaseBytes) + expandField(ext, ExtensionBytes);
    return p.find_first_not_of('?') == std::string::npos;
}

namespace {

size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The index's slot holding `name`, or the empty slot where it would go. `nameOf(id)` is the name of an id.
template <typename NameOf>
size_t slotOf(const NameIndex& index, std::string_view name, const NameOf& nameOf) {
    const size_t mask = index.slots.size() - 1;
    for (size_t i = hashOf(name) & mask;; i = (i + 1) & mask) {
        const uint32_t held = index.slots[i];
        if (held == 0 || nameOf(held - 1) == name) return i;
    }
}

// Room for `count` names at three quarters of the slots at most; the names held move to their new slots.
template <typename NameOf>
void reserveIndex(NameIndex& index, size_t count, const NameOf& nameOf) {
    size_t want = 8;
    while (want / 4 * 3 < count) want *= 2;
    if (want <= index.slots.size()) return;
    std::vector<uint32_t> old = std::move(index.slots);
    index.slots.assign(want, 0);
    for (uint32_t held : old) {
        if (held == 0) continue;
        size_t i = hashOf(nameOf(held - 1)) & (want - 1);
        while (index.slots[i] != 0) i = (i + 1) & (want - 1);
        index.slots[i] = held;
    }
}

template <typename NameOf>
bool findInIndex(const NameIndex& index, std::string_view name, const NameOf& nameOf, uint32_t* id) {
    if (index.used == 0) return false;
    const uint32_t held = index.slots[slotOf(index, name, nameOf)];
    if (held == 0) return false;
    *id = held - 1;
    return true;
}

// Adds `id` under the name it has (nameOf(id)); false, with nothing changed, when another id has that name.
template <typename NameOf>
bool addToIndex(NameIndex& index, uint32_t id, const NameOf& nameOf) {
    reserveIndex(index, index.used + 1, nameOf);
    uint32_t& slot = index.slots[slotOf(index, nameOf(id), nameOf)];
    if (slot != 0) return false;
    slot = id + 1;
    ++index.used;
    return true;
}

// Takes the name out; the slots after it that probed past its slot move back, so no search stops short.
template <typename NameOf>
void removeFromIndex(NameIndex& index, std::string_view name, const NameOf& nameOf) {
    if (index.used == 0) return;
    const size_t mask = index.slots.size() - 1;
    size_t hole = slotOf(index, name, nameOf);
    if (index.slots[hole] == 0) return;
    index.slots[hole] = 0;
    --index.used;
    for (size_t j = (hole + 1) & mask; index.slots[j] != 0; j = (j + 1) & mask) {
        const size_t home = hashOf(nameOf(index.slots[j] - 1)) & mask;
        // It stays when its home lies cyclically after the hole, up to its own slot.
        const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (stays) continue;
        index.slots[hole] = index.slots[j];
        index.slots[j] = 0;
        hole = j;
    }
}

// A record's bytes with its names, rounded up so the next record starts at an even place.
size_t recordBytes(size_t hostBytes, size_t dosBytes) {
    return (sizeof(NameEntry) + hostBytes + dosBytes + 1) & ~size_t{1};
}
size_t recordBytes(const NameEntry& e) {
    return recordBytes(e.hostBytes, (e.dosBytes & NameEntry::DosIsHost) ? 0 : e.dosBytes);
}

// A record at the end of the block; its place. The DOS name is held apart only where it is not the host name.
uint32_t appendRecord(NameEntries& entries, std::string_view host, std::string_view dos, unsigned char type) {
    const bool same = dos == host;
    const size_t place = entries.records.size();
    entries.records.resize(place + recordBytes(host.size(), same ? 0 : dos.size()));
    char* at = &entries.records[place];
    NameEntry* e = new (at) NameEntry(static_cast<uint16_t>(host.size()),
                                      static_cast<uint8_t>(same ? NameEntry::DosIsHost : dos.size()), type);
    char* names = reinterpret_cast<char*>(e + 1);
    std::memcpy(names, host.data(), host.size());
    if (!same) std::memcpy(names + host.size(), dos.data(), dos.size());
    return static_cast<uint32_t>(place);
}

// The index of a table's DOS names made anew over its records.
void indexEntries(NameTable& t) {
    auto dosAt = [&t](uint32_t place) { return t.entries.record(place).dos(); };
    t.byDos = NameIndex{};
    reserveIndex(t.byDos, t.entries.size(), dosAt);
    for (uint32_t place : t.entries.order) addToIndex(t.byDos, place, dosAt);
}

// The records written again without the removed ones' bytes, in host-name order.
void compactEntries(NameTable& t) {
    NameEntries packed;
    packed.records.reserve(t.entries.records.size() - t.entries.unused);
    packed.order.reserve(t.entries.order.size());
    for (uint32_t place : t.entries.order) {
        const NameEntry& e = t.entries.record(place);
        packed.order.push_back(appendRecord(packed, e.host(), e.dos(), e.type));
    }
    t.entries = std::move(packed);
    indexEntries(t);
}

}  // namespace

NameEntries::NameEntries(const NameEntries& other) : records(other.records), order(other.order), unused(other.unused) {
    for (uint32_t place : order) {
        const NameEntry& was = other.record(place);
        new (&records[place]) NameEntry(was.hostBytes, was.dosBytes, was.type);
    }
}

NameEntries& NameEntries::operator=(const NameEntries& other) {
    if (this != &other) *this = NameEntries(other);
    return *this;
}

size_t NameEntries::lowerBound(std::string_view host) const {
    size_t low = 0, high = order.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (record(order[mid]).host() < host) low = mid + 1;
        else high = mid;
    }
    return low;
}

NameEntries::iterator NameEntries::find(std::string_view host) const {
    const size_t at = lowerBound(host);
    return at < order.size() && record(order[at]).host() == host ? iterator{this, at} : end();
}

const NameEntry& NameEntries::at(std::string_view host) const {
    static const NameEntry none{};  // for a name that is not there: no host name, no DOS name
    const iterator it = find(host);
    return it == end() ? none : it->second;
}

const NameEntry* NameTable::find(std::string_view dosName) const {
    // Names asked for are mostly upper case already: those are looked up as they are, without a copy.
    bool upper = true;
    for (size_t i = 0; i < dosName.size() && upper; i += sjis::charLength(dosName, i))
        upper = !(dosName[i] >= 'a' && dosName[i] <= 'z');
    auto dosAt = [this](uint32_t place) { return entries.record(place).dos(); };
    uint32_t place = 0;
    const bool found = upper ? findInIndex(byDos, dosName, dosAt, &place)
                             : findInIndex(byDos, sjis::upperAscii(dosName), dosAt, &place);
    return found ? &entries.record(place) : nullptr;
}

namespace {

std::atomic<uint64_t> g_builds{0};
std::atomic<uint64_t> g_renumberings{0};

// Whether the names given give every entry the name a first reading would: the plain pass and the alias
// pass of a fresh build replayed against them, read only, up to the first difference. Entry i (in
// host-name order) holds `dosNames[i]`, found again through `taken`; it can have its plain name afresh
// when `plainable[i]`; `uppers` and `sjisNames` are the entries' forms.
template <typename NameOf>
bool numberedAfresh(const NameIndex& taken, const NameOf& nameOf, const std::vector<std::string_view>& dosNames,
                    const std::vector<std::string_view>& sjisNames, const std::vector<std::string_view>& uppers,
                    const std::vector<char>& plainable) {
    const size_t count = dosNames.size();
    // The place in host-name order of the entry holding a name, `count` for none.
    auto ownerOf = [&](std::string_view name) {
        uint32_t id = 0;
        return findInIndex(taken, name, nameOf, &id) ? static_cast<size_t>(id) : count;
    };
    // Afresh, the first plainable entry of each upper-cased name takes it and later ones get aliases.
    for (size_t i = 0; i < count; ++i) {
        if (!plainable[i]) continue;
        const size_t owner = ownerOf(uppers[i]);
        if (owner == i) continue;
        if (owner >= i || !plainable[owner] || uppers[owner] != uppers[i]) return false;
    }
    auto plainAfresh = [&](size_t k) { return plainable[k] && dosNames[k] == uppers[k]; };
    // Then aliases in host-name order, each the next number of its stem that nothing before it holds.
    std::unordered_map<std::string, int> nextNumber;
    for (size_t i = 0; i < count; ++i) {
        if (plainAfresh(i)) continue;
        int& n = nextNumber[aliasFromSjis(sjisNames[i], 0)];
        for (;;) {
            const size_t owner = ownerOf(aliasFromSjis(sjisNames[i], ++n));
            if (owner == i) break;
            if (owner == count || (owner > i && !plainAfresh(owner))) return false;
        }
    }
    return true;
}

bool hasTilde(std::string_view name) { return name.find('~') != std::string_view::npos; }

// Whether a host name's Shift-JIS form may hold the byte "~" (its own, or the trail byte of a double-byte
// character) and so be some alias; plain ASCII names without "~" never are.
bool couldBeAnAlias(std::string_view host) { return hasTilde(host) || !sjis::isAscii(host); }

// The table for host names (any order, repeats taken once), with the listing's type of each name where
// `types` is given (one for each name).
std::shared_ptr<const NameTable> buildTable(const std::vector<std::string_view>& hostNames,
                                            const std::vector<unsigned char>* types, const NameTable* previous,
                                            bool* fresh) {
    ++g_builds;
    auto table = std::make_shared<NameTable>();
    // Sorted by their first eight bytes read as one number, which orders most names without comparing
    // strings.
    struct SortKey {
        uint64_t head;
        size_t index;
    };
    std::vector<SortKey> keys(hostNames.size());
    for (size_t i = 0; i < hostNames.size(); ++i) {
        const std::string_view name = hostNames[i];
        uint64_t head = 0;
        std::memcpy(&head, name.data(), std::min(name.size(), sizeof head));
        if constexpr (std::endian::native == std::endian::little) head = __builtin_bswap64(head);  // first byte high
        keys[i] = {head, i};
    }
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        return a.head != b.head ? a.head < b.head : hostNames[a.index] < hostNames[b.index];
    });
    std::vector<size_t> order;  // indexes of hostNames, in host-name order
    order.reserve(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k > 0 && keys[k].head == keys[k - 1].head && hostNames[order.back()] == hostNames[keys[k].index])
            continue;  // a repeat
        order.push_back(keys[k].index);
    }
    keys = {};
    const size_t count = order.size();
    auto hostOf = [&](size_t i) -> std::string_view { return hostNames[order[i]]; };

    // Each name's Shift-JIS form and, where it may be a plain name (no more than 12 bytes), its upper case:
    // the host name itself where converting changes nothing, which is so for most names. The forms that
    // differ are held in slots that never move once made.
    std::vector<std::string_view> sjisNames(count), uppers(count);
    std::vector<std::string> sjisHeld, uppersHeld;
    std::vector<char> plainable(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view host = hostOf(i);
        const bool ascii = sjis::isAscii(host);
        if (!ascii || hasTilde(host)) ++table->aliasLike;  // couldBeAnAlias, with its ASCII test made once
        bool exact = true;
        sjisNames[i] = host;
        if (!ascii) {
            if (sjisHeld.empty()) sjisHeld.resize(count);
            sjisHeld[i] = sjis::fromUtf8(host, &exact);
            sjisNames[i] = sjisHeld[i];
        }
        if (sjisNames[i].size() > NameBytes) continue;  // longer than any 8.3 name
        uppers[i] = sjisNames[i];
        // An ASCII name that is plain as it stands has no lower-case letter: it is its own upper case.
        if (ascii && isPlainName(uppers[i])) {
            plainable[i] = true;
            continue;
        }
        const std::string_view sjisName = sjisNames[i];
        if (!ascii || std::any_of(sjisName.begin(), sjisName.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            if (uppersHeld.empty()) uppersHeld.resize(count);
            uppersHeld[i] = sjis::upperAscii(sjisName);
            uppers[i] = uppersHeld[i];
            plainable[i] = exact && isPlainName(uppers[i]);
        }
    }

    // The DOS name each entry takes (empty while it has none), and the names taken so far.
    std::vector<std::string_view> dosNames(count);
    std::vector<std::string> aliasesHeld;
    auto dosOf = [&dosNames](uint32_t i) { return dosNames[i]; };
    NameIndex taken;
    reserveIndex(taken, count, dosOf);
    auto take = [&](size_t i, std::string_view name) {
        dosNames[i] = name;
        if (addToIndex(taken, static_cast<uint32_t>(i), dosOf)) return true;
        dosNames[i] = {};
        return false;
    };

    // Names a file already showed stay with it while they are free: deleting or renaming one aliased
    // file must not hand its number to a neighbour. Then plain names, so an alias never takes a name a
    // file really has. Both tables are in host-name order: one walk finds each name's entry before.
    std::vector<std::string_view> before;
    if (previous) {
        before.resize(count);
        size_t p = 0;
        const NameEntries& was = previous->entries;
        for (size_t i = 0; i < count; ++i) {
            while (p < was.size() && was.record(was.order[p]).host() < hostOf(i)) ++p;
            if (p == was.size()) break;
            const NameEntry& e = was.record(was.order[p]);
            if (e.host() != hostOf(i)) continue;
            before[i] = e.dos();
            if (!before[i].empty()) take(i, before[i]);
        }
    }
    std::vector<char> holdsPlain(count);  // has its plain name after this pass: waits for nothing
    for (size_t i = 0; i < count; ++i) {
        if (!plainable[i]) continue;
        if (dosNames[i] == uppers[i]) {
            holdsPlain[i] = true;
            continue;
        }
        // A name the file showed stays with it while the shell runs, even when its plain name is freed by
        // another file: a marked name must never come to reach a neighbour in other letter case.
        if (!dosNames[i].empty()) continue;
        if (take(i, uppers[i])) holdsPlain[i] = true;
    }
    // Then aliases in host-name order; the next number is remembered per stem so a directory of many
    // similar long names stays linear.
    std::unordered_map<std::string, int> nextNumber;
    for (size_t i = 0; i < count; ++i) {
        if (!dosNames[i].empty()) continue;
        if (aliasesHeld.empty()) aliasesHeld.resize(count);
        int& n = nextNumber[aliasFromSjis(sjisNames[i], 0)];
        do aliasesHeld[i] = aliasFromSjis(sjisNames[i], ++n);
        while (!take(i, aliasesHeld[i]));
    }
    // The entries that hold an alias while another holds their plain name in other letter case. An alias
    // can be the entry's plain name ("VERYLO~1" is the first alias of "VERYLO~1"), freed after its turn in
    // the plain pass by a kept alias that gave way: that entry waits for nothing either.
    for (size_t i = 0; i < count; ++i)
        if (plainable[i] && !holdsPlain[i] && dosNames[i] != uppers[i]) ++table->waiting[std::string(uppers[i])];
    // A host name that answered to another DOS name before: whoever remembered the old name must look again.
    for (size_t i = 0; i < before.size(); ++i) {
        if (!before[i].empty() && before[i] != dosNames[i]) {
            ++g_renumberings;
            break;
        }
    }
    if (fresh) *fresh = !previous || numberedAfresh(taken, dosOf, dosNames, sjisNames, uppers, plainable);

    // The records, and the index of the names taken with each entry's place in place of its number: the
    // same names in the same slots.
    NameEntries& entries = table->entries;
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i)
        bytes += recordBytes(hostOf(i).size(), dosNames[i] == hostOf(i) ? 0 : dosNames[i].size());
    entries.records.reserve(bytes);
    entries.order.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char type = types ? (*types)[order[i]] : static_cast<unsigned char>(DT_UNKNOWN);
        entries.order.push_back(appendRecord(entries, hostOf(i), dosNames[i], type));
    }
    for (uint32_t& slot : taken.slots)
        if (slot != 0) slot = entries.order[slot - 1] + 1;
    table->byDos = std::move(taken);
    return table;
}

}  // namespace

uint64_t nameTableBuilds() { return g_builds.load(); }
uint64_t nameRenumberings() { return g_renumberings.load(); }

std::shared_ptr<const NameTable> buildNameTable(std::vector<std::string> hostNames, const NameTable* previous,
                                                bool* fresh) {
    const std::vector<std::string_view> names(hostNames.begin(), hostNames.end());
    return buildTable(names, nullptr, previous, fresh);
}

namespace {

struct CachedTable {
    dev_t dev;
    ino_t ino;
    struct timespec mtime, ctime;
    uint64_t lastUse;
    std::shared_ptr<const NameTable> table;
    bool pristine;  // numbered as a fresh start would number it: can be dropped and read again
};

// The Shift-JIS form of a host name and its upper case; true when that is the name's own plain DOS name.
bool plainForm(std::string_view host, std::string* sjisName, std::string* upper) {
    bool exact = true;
    *sjisName = sjis::fromUtf8(host, &exact);
    *upper = sjis::upperAscii(*sjisName);
    return exact && isPlainName(*upper);
}

// The group of an alias ("NAME~7.EXT"): the group's first alias ("NAME~1.EXT"; "NAM~10.EXT" for
// "NAM~42.EXT"), and the alias's number. False for a name of no alias's form.
bool aliasGroup(std::string_view alias, std::string* group, int* number) {
    const size_t dot = std::min(alias.find('.'), alias.size());
    const size_t tilde = alias.substr(0, dot).rfind('~');
    if (tilde == std::string_view::npos || tilde + 1 == dot || dot - tilde - 1 > 9 || alias[tilde + 1] == '0')
        return false;
    int n = 0, low = 1;
    for (size_t i = tilde + 1; i < dot; ++i) {
        if (alias[i] < '0' || alias[i] > '9') return false;
        n = n * 10 + (alias[i] - '0');
        if (i > tilde + 1) low *= 10;
    }
    *group = std::string(alias.substr(0, tilde + 1)) + std::to_string(low) + std::string(alias.substr(dot));
    *number = n;
    return true;
}

// The alias a search from number 1 finds free for a Shift-JIS name, starting each group of numbers of
// the same many digits past the numbers known taken in it.
std::string freeAlias(NameTable& t, const std::string& sjisName) {
    auto dosAt = [&t](uint32_t place) { return t.entries.record(place).dos(); };
    uint32_t holder = 0;
    for (int low = 1;; low *= 10) {
        std::string first = aliasFromSjis(sjisName, low);
        int& taken = t.aliasesTaken.try_emplace(first, low).first->second;
        for (int n = taken; n < low * 10; ++n) {
            std::string alias = n == low ? first : aliasFromSjis(sjisName, n);
            if (findInIndex(t.byDos, alias, dosAt, &holder)) continue;
            taken = n + 1;  // the caller takes it
            return alias;
        }
        taken = low * 10;
    }
}

// A table copied: its records, their order and the index are plain numbers and bytes.
std::shared_ptr<NameTable> copyOf(const NameTable& t) {
    auto copy = std::make_shared<NameTable>();
    copy->entries = t.entries;
    copy->byDos = t.byDos;
    copy->aliasLike = t.aliasLike;
    copy->waiting = t.waiting;
    copy->aliasesTaken = t.aliasesTaken;
    return copy;
}

// The change applied in place, when that gives what a rebuild on the table would: no host name can be an
// alias (so every kept alias is final and no file waits for one to be freed), and a freed plain name is
// no other file's name in other letter case. False when a rebuild is needed; `keepsPristine` tells
// whether a fresh reading would still number the table alike.
bool applyInPlace(NameTable& t, std::string_view removed, std::string_view added, bool* keepsPristine) {
    *keepsPristine = true;
    if (t.aliasLike != 0) return false;
    if (hasTilde(removed) || hasTilde(added)) return false;
    auto dosAt = [&t](uint32_t place) { return t.entries.record(place).dos(); };
    NameEntries& entries = t.entries;
    std::string sjisName, upper;
    if (!removed.empty()) {
        const size_t at = entries.lowerBound(removed);
        if (at == entries.size() || entries.record(entries.order[at]).host() != removed) return false;
        const NameEntry& gone = entries.record(entries.order[at]);
        const std::string_view freed = gone.dos();
        if (!hasTilde(freed)) {
            // A plain name: another file answering to it in other letter case would take it.
            if (!sjis::isAscii(freed) || t.waiting.count(freed)) return false;
        } else {
            *keepsPristine = false;  // its neighbours keep their numbers; a fresh reading would not
            if (plainForm(removed, &sjisName, &upper)) {
                auto w = t.waiting.find(upper);
                if (w != t.waiting.end() && --w->second == 0) t.waiting.erase(w);
            }
            std::string group;
            int number;
            if (aliasGroup(freed, &group, &number)) {
                auto g = t.aliasesTaken.find(group);
                if (g != t.aliasesTaken.end() && g->second > number) g->second = number;
            }
        }
        removeFromIndex(t.byDos, freed, dosAt);
        entries.unused += recordBytes(gone);
        entries.order.erase(entries.order.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (!added.empty()) {
        const size_t at = entries.lowerBound(added);
        if (at < entries.size() && entries.record(entries.order[at]).host() == added) {
            entries.record(entries.order[at]).type = DT_UNKNOWN;  // replaced: keeps its name, maybe not its type
            return true;
        }
        const bool plain = plainForm(added, &sjisName, &upper);
        uint32_t holder = 0;
        std::string dos;
        if (plain && !findInIndex(t.byDos, upper, dosAt, &holder)) {
            dos = upper;
        } else {
            dos = freeAlias(t, sjisName);  // looks only at the index, which does not hold the entry yet
            if (plain) ++t.waiting[upper];
            *keepsPristine = false;
        }
        const uint32_t place = appendRecord(entries, added, dos, DT_UNKNOWN);
        entries.order.insert(entries.order.begin() + static_cast<std::ptrdiff_t>(at), place);
        addToIndex(t.byDos, place, dosAt);
        if (couldBeAnAlias(added)) ++t.aliasLike;
    }
    // Removed records' bytes go once they are half the block.
    if (entries.unused > entries.records.size() / 2) compactEntries(t);
    return true;
}

// Tables that a fresh start would number alike are dropped beyond this many; the others hold names
// that files showed earlier in this run, and go only past the second limit.
constexpr size_t CacheLimit = 32;
constexpr size_t KeptLimit = 1024;

struct NameCache {
    std::mutex lock;
    std::unordered_map<std::string, CachedTable> tables;
    uint64_t useCounter = 0;
};

NameCache& cache() {
    static NameCache c;
    return c;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::shared_ptr<const NameTable> namesOf(const std::string& hostDir, const struct stat* known) {
    struct stat st;
    if (known) st = *known;
    else if (::stat(hostDir.c_str(), &st) != 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    NameCache& c = cache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.tables.find(hostDir);
        if (it != c.tables.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
            sameTime(it->second.mtime, st.st_mtim) && sameTime(it->second.ctime, st.st_ctim)) {
            it->second.lastUse = ++c.useCounter;
            return it->second.table;
        }
    }
    // The table this directory had, so its files keep their names across the change.
    std::shared_ptr<const NameTable> previous;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.tables.find(hostDir);
        if (it != c.tables.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino)
            previous = it->second.table;
    }
    DIR* dir = hostIo().opendir(hostDir.c_str());
    if (!dir) return nullptr;
    // The names one after another in one block, not one string each: a large directory's reading then
    // leaves no scattered pieces behind.
    std::string pool;
    std::vector<uint32_t> ends;        // where each name ends in the pool
    std::vector<unsigned char> types;  // the listing's type of each name
    errno = 0;
    while (struct dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        pool.append(d->d_name);
        ends.push_back(static_cast<uint32_t>(pool.size()));
        types.push_back(d->d_type);
    }
    int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        errno = readError;
        return nullptr;
    }
    std::vector<std::string_view> names(ends.size());
    for (size_t i = 0, from = 0; i < ends.size(); from = ends[i++])
        names[i] = std::string_view(pool).substr(from, ends[i] - from);
    ends = {};
    bool pristine = true;
    std::shared_ptr<const NameTable> table = buildTable(names, &types, previous.get(), &pristine);
    names = {};
    pool = {};
    types = {};
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.tables.size() >= CacheLimit && !c.tables.count(hostDir)) {
        auto oldest = c.tables.end(), oldestKept = c.tables.end();
        for (auto it = c.tables.begin(); it != c.tables.end(); ++it) {
            auto& pick = it->second.pristine ? oldest : oldestKept;
            if (pick == c.tables.end() || it->second.lastUse < pick->second.lastUse) pick = it;
        }
        // A table read again later is numbered afresh, maybe otherwise when the directory changed meanwhile.
        if (oldest != c.tables.end()) {
            c.tables.erase(oldest);
            ++g_renumberings;
        } else if (c.tables.size() >= KeptLimit) {
            c.tables.erase(oldestKept);
            ++g_renumberings;
        }
    }
    c.tables[hostDir] = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, ++c.useCounter, table, pristine};
    return table;
}

std::shared_ptr<const NameTable> cachedNames(const std::string& hostDir, const struct stat& st) {
    NameCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.tables.find(hostDir);
    if (it == c.tables.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
        !sameTime(it->second.mtime, st.st_mtim) || !sameTime(it->second.ctime, st.st_ctim))
        return nullptr;
    it->second.lastUse = ++c.useCounter;
    return it->second.table;
}

void forgetNames(const std::string& hostDir) {
    NameCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    // Kept as the base of the next table; times that no directory has make it rebuilt on next use.
    auto it = c.tables.find(hostDir);
    if (it == c.tables.end()) return;
    it->second.mtime = it->second.ctime = {-1, -1};
    it->second.pristine = false;  // its names must carry over into the rebuilt table
}

namespace {

// The stats of the step under way: few directories (a copy's source and destination), so a short list.
// The first `used` slots hold them; the others keep their room for the next step's names.
struct StepStats {
    int depth = 0;
    size_t used = 0;
    std::vector<std::pair<std::string, struct stat>> seen;
    // A step over listed entries: its directory and the look at it, while that holds.
    bool listedSeen = false;
    std::string listedDir;
    struct stat listedSt {};
};
thread_local StepStats g_step;

}  // namespace

namespace {

bool sameDirectory(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void forgetStepStats() {
    g_step.used = 0;
    g_step.listedSeen = false;
}

void beginStep() { ++g_step.depth; }

void beginListedStep(const std::string& listedDir) {
    if (g_step.depth++ > 0) return;
    struct stat st;
    if (::stat(listedDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    g_step.listedDir.assign(listedDir);
    g_step.listedSt = st;
    g_step.listedSeen = true;
}

void endStep() {
    if (g_step.depth > 0 && --g_step.depth == 0) forgetStepStats();
}

bool stepStat(const std::string& hostDir, struct stat* st) {
    if (g_step.depth == 0) return false;
    if (g_step.listedSeen && g_step.listedDir == hostDir) {
        *st = g_step.listedSt;
        return true;
    }
    for (size_t i = 0; i < g_step.used; ++i) {
        if (g_step.seen[i].first != hostDir) continue;
        *st = g_step.seen[i].second;
        return true;
    }
    return false;
}

void noteStepStat(const std::string& hostDir, const struct stat& st) {
    if (g_step.depth == 0) return;
    for (size_t i = 0; i < g_step.used; ++i) {
        if (g_step.seen[i].first != hostDir) continue;
        g_step.seen[i].second = st;
        return;
    }
    if (g_step.used == g_step.seen.size()) {
        g_step.seen.emplace_back(hostDir, st);
    } else {
        g_step.seen[g_step.used].first.assign(hostDir);
        g_step.seen[g_step.used].second = st;
    }
    ++g_step.used;
}

OwnChange beginOwnChange(const std::string& hostDir, const struct stat* known, DirectoryRef dir, ChangeOf of) {
    OwnChange change{hostDir, false, std::move(dir)};
    struct stat st;
    const bool looked =
        known ? (st = *known, true) : (change.dir ? ::fstat(change.dir->fd, &st) : ::stat(hostDir.c_str(), &st)) == 0;
    // Whatever the change does to the directories (a name of one may come to lead elsewhere), the step's
    // stats are taken again afterwards; all but the listed directory's for a change of files only: kept as
    // it is for one in another directory (by identity, not only by name), renewed afterwards for one inside.
    const bool listed = g_step.listedSeen && looked && of == ChangeOf::Files;
    const bool inside = listed && hostDir == g_step.listedDir && sameDirectory(st, g_step.listedSt);
    const bool elsewhere = listed && hostDir != g_step.listedDir && !sameDirectory(st, g_step.listedSt);
    forgetStepStats();
    g_step.listedSeen = elsewhere;
    change.renewsListed = inside;
    if (!looked) return change;
    NameCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.tables.find(hostDir);
    change.current = it != c.tables.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
                     sameTime(it->second.mtime, st.st_mtim) && sameTime(it->second.ctime, st.st_ctim);
    return change;
}

void endOwnChange(const OwnChange& change, std::string_view removed, std::string_view added) {
    // The directory the change went to: through its descriptor when the change went that way, with no
    // walk of the path. That look tells what the directory holds, not where its name leads now, so it
    // serves the table and is no look of the step.
    struct stat st;
    bool seen;
    if (change.dir) {
        seen = ::fstat(change.dir->fd, &st) == 0;
    } else {
        seen = ::stat(change.hostDir.c_str(), &st) == 0;
        if (seen) noteStepStat(change.hostDir, st);
    }
    // A change inside the step's listed directory leaves its path leading where it led: this look at the
    // same directory serves the step in place of the one before.
    if (change.renewsListed && seen && g_step.depth > 0 && sameDirectory(st, g_step.listedSt)) {
        g_step.listedSt = st;
        g_step.listedSeen = true;
    }
    NameCache& c = cache();
    std::unique_lock<std::mutex> guard(c.lock);
    auto it = c.tables.find(change.hostDir);
    if (it == c.tables.end()) return;  // read afresh on next use
    CachedTable& entry = it->second;
    if (!change.current || !seen || entry.dev != st.st_dev || entry.ino != st.st_ino) {
        guard.unlock();
        forgetNames(change.hostDir);
        return;
    }
    // Changed in place when no one else holds the table, else on a copy: a table handed out stays as it was.
    std::shared_ptr<NameTable> table;
    if (entry.table.use_count() == 1) table = std::const_pointer_cast<NameTable>(entry.table);
    else table = copyOf(*entry.table);
    bool keepsPristine = true;
    if (applyInPlace(*table, removed, added, &keepsPristine)) {
        entry.table = table;
        entry.pristine = entry.pristine && keepsPristine;
    } else {
        std::vector<std::string_view> names;  // the old table's own, which it holds while the new one is built
        names.reserve(entry.table->entries.size() + 1);
        for (const auto& [host, e] : entry.table->entries)
            if (host != removed) names.push_back(host);
        if (!added.empty()) names.push_back(added);
        bool fresh = true;
        entry.table = buildTable(names, nullptr, entry.table.get(), &fresh);
        entry.pristine = fresh;
    }
    entry.mtime = st.st_mtim;
    entry.ctime = st.st_ctim;
    entry.lastUse = ++c.useCounter;
}

void forgetAllNames() {
    forgetStepStats();
    NameCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.tables.clear();
    ++g_renumberings;
}

}  // namespace kob::dos
