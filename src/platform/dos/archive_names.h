// Members' names in an archive drive: a member's path as the archive gives it turned into the components
// it names (Shift-JIS or UTF-8, found per member), the DOS 8.3 names of a directory's members, and paths
// inside the drive split into their names.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kob::dos {

enum class NameText { Utf8, ShiftJis };

struct MemberPath {
    std::vector<std::string> components;  // in the text below; never empty, ".", ".." or with a NUL
    NameText text = NameText::Utf8;
    bool directory = false;  // written with a separator at its end
};

enum class MemberPathKind {
    Inside,  // components name something inside the tree
    Root,    // names the root itself ("./", "/"): nothing to add
    Unsafe,  // absolute, with "..", a drive or an empty component: left out
};

// Splits a member's path at "/" and "\" (never inside a double-byte character), leaving out "." steps.
// `name` is the path as libarchive gives it under UTF-8; with `asBytes`, each of its characters is one
// byte of the archive's own name (the LZH reading). Bytes that are valid UTF-8 are read as UTF-8 (a
// UTF-8 ZIP, tar and 7z all come so), others as Shift-JIS; an LZH name is Shift-JIS when it can be.
MemberPathKind memberPath(std::string_view name, bool asBytes, MemberPath* out);

// A component as UTF-8 (a host name, the form the name tables take).
std::string utf8Of(const std::string& component, NameText text);

// The DOS names of one directory's members, given as UTF-8 in the directory's order: each its own name
// upper-cased where that is a valid 8.3 name, else an alias NAME~N.EXT numbered as a host directory of
// the same names numbers it. Two members whose names read alike still get names of their own.
std::vector<std::string> dosNamesOf(const std::vector<std::string>& utf8Names);

// A path inside a volume ("\DIR\FILE.TXT", Shift-JIS) as its names, in upper case: "/" and "\" separate,
// a double-byte character is never cut, empty steps are passed over.
std::vector<std::string> volumePathNames(std::string_view path);

// The label of an archive's drive: its file's base name up to the first dot, in upper case, when that
// is a valid DOS name of up to 8 bytes; empty otherwise.
std::string archiveLabel(std::string_view hostPath);

}  // namespace kob::dos
