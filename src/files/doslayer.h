// The file layer every other part uses to touch files, directories and drives: handle access, one-call
// directory operations, drive selection that checks the drive answers, change and current directory
// (the latter asks the user for a place until one can be entered), same directory, and the path-text
// operations; the single-file copy is files/copy.h. Paths are Shift-JIS in DOS form.
// Calls that can fail answer a Status, or a Result with the handle or the byte count, carrying the DOS
// error of a failure (a raised critical-error flag fails a call too); text results are null on failure.
//
// This is the one file API of the desktop core and the applications. The DOS services underneath
// (platform/dos, namespace kob::dos) have calls of the same names but no critical-error box, no drive
// prompt and no share checks of their own: only this layer and the platform itself call them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/files.h"
#include "platform/dos/search.h"
#include "platform/machine/keys.h"

namespace kob::files {

using dos::DosError;
using dos::Result;
using dos::Status;

constexpr size_t DirectoryBytes = 69;  // the full current directory with its NUL
constexpr size_t PathBytes = 80;
constexpr unsigned MaxTransfer = 65535;

enum class FileMode {
    Read,           // read only
    Write,          // an existing file, write only
    Create,         // new or truncated, no special attributes
    ReadExclusive,  // read access, other openers refused
};

Result<int> openFile(const char* path, FileMode mode);  // the handle
Result<int> readFile(int handle, void* buffer, unsigned count);   // bytes moved; count at most 65535
Result<int> writeFile(int handle, const void* buffer, unsigned count);
void closeFile(int handle);
Status deleteFile(const char* path);
Status makeDirectory(const char* path);    // one level
Status removeDirectory(const char* path);  // only an empty one
Status enterDirectory(const char* path);
Status renameFile(const char* from, const char* to);  // fails when `to` exists

int currentDrive();         // 0 for A
int driveCount();
Status selectDrive(int drive);  // ok when the drive is now current and answers; it stays current either way
uint32_t freeSpace(int drive);  // 1 for A, 0 for the current drive; clamped to 32 bits; 0 when unknown

// Changes to "B:", "B:\WORK", "WORK", ".." or "\"; the full current directory afterwards (a buffer of this
// layer, overwritten by the next call), or null.
const char* changeDirectory(const char* text);
// The full current directory ("A:\" or "A:\WORK"); never fails: when the directory cannot be read it
// shows the critical-error box and asks for another place until one can be entered.
const char* currentDirectory();
// As changeDirectory, making the last directory (one level) when it cannot be entered; the buffer (at
// least 69 bytes) receives the full current directory afterwards.
Status enterOrMakeDirectory(char* buffer);
// A change refused by a write-protected disk is only noted by the calls here, so a long operation fails as
// for any refused change and goes on; the command that made the changes tells it once, in the
// critical-error box, when it ends. A command forgets what was noted before it at its start...
void forgetWriteProtect();
// ...and at its end shows the box for a write-protected disk noted since and not yet shown (the box that
// enterOrMakeDirectory shows counts as shown). True when one was noted: the command's own failure message
// would only repeat it. Forgets it then.
bool reportWriteProtect();
// Fails with WriteProtected, noted as a refused change is, when the disk that holds `path` is write
// protected: the place `path` names when it is a directory, else the directory a name there goes to.
Status checkWritable(const char* path);

// True when both paths (null: the current directory) reach the very same host directory (false also when
// either cannot be reached). Two directories with equal listings are still two directories.
bool sameDirectory(const char* a, const char* b);
// Forces everything written to the file system holding the directory `path` to the disk: what a move does
// once for a batch of copies before their sources go.
Status commitVolume(const char* path);
// Forces the directory `path` itself to the disk: enough for a batch whose copies each reached the disk.
Status commitDirectory(const char* path);

// True when the entry `path` still is the host file it was listed as (always, for an identity not known).
bool stillListed(const char* path, const dos::HostId& listed);
// What an entry is now and what its content was when looked at: a move removes a source only while it is
// still exactly what it copied.
struct EntryState {
    dos::HostId id;
    int64_t size = 0;
    int64_t modified = 0;
    bool operator==(const EntryState&) const = default;
};
Status entryState(const char* path, EntryState* state);  // fails when the path names nothing
// Deletes the file only while it is still in that state (see dos::deleteUnchanged).
Status deleteUnchanged(const char* path, const EntryState& state);
// Deletes the file only while its name reaches the host file it was listed as, whatever it holds now.
Status deleteListed(const char* path, const dos::HostId& listed);

// One poll of the keyboard, never blocking: the pending host input is taken in (and the other tasks
// run), then a waiting key is consumed and returned; NoKey when none waited. While a signal that ends
// the shell is pending, the answer is ESC (and no key is consumed): every long operation polls here, and
// gives up as for ESC before the shell ends.
KeyWord pollKey();

// One entry's work, as its identity, the same-file check and its copy: a directory looked at once in it
// is not looked at again until it ends or the layer changes a directory (the file copy is one itself).
enum class StepOver {
    OneEntry,
    // The entries of the current directory's listing, a tree walk's level: that directory is looked at once
    // for all of them, and each is reached in the directory it was listed in (see dos::beginListedStep).
    CurrentListing,
};
struct Step {
    explicit Step(StepOver over = StepOver::OneEntry);
    ~Step();
    void end();  // before the scope ends, as before entering a directory
    bool open = true;
};

// Removes a symbolic link as a link; what it points to stays. Fails for anything that is not a link.
Status deleteLink(const char* path);

// Makes `data` the whole content of the file: written under a free temporary name ("TMP" + number +
// ".$$$") in its directory, forced to the disk, then put in the file's place in one step, so a failed
// write leaves an existing file as it was. A read-only file or a directory is refused.
Status writeWholeFile(const char* path, const void* data, unsigned size);

// "\" becomes "/" except as the second byte of a double-byte character.
void displayForm(char* text);
void dosForm(char* text);  // "/" becomes "\"
// The directory part of a path: everything up to and including the last "\", "/" or the drive's ":";
// a double-byte character's second byte never counts as a separator.
size_t directoryPartLength(const char* path);
// Appends "\" unless the text ends in "/", "\" or ":"; left alone when the buffer has no room.
void addSeparator(char* text, size_t capacity);

// The DOS names of the directory's entries in the order in which a long delete goes through them (see
// dos::namesByInode); empty when it cannot be read.
std::vector<std::string> namesByInode(const char* directory);

Status findFirst(const char* pattern, uint8_t attributes, dos::FindData* data,
                 dos::SearchDetail detail = dos::SearchDetail::Full);
Status findNext(dos::FindData* data);
void findClose(dos::FindData* data);  // ends a search early
// The DOS error left by the last failing call (FileNotFound, NoMoreFiles, ...).
DosError lastErrorCode();
Status getAttributes(const char* path, uint8_t* attributes);
Status setAttributes(const char* path, uint8_t attributes);
Status getDateTime(const char* path, uint16_t* date, uint16_t* time);
Status setDateTime(const char* path, uint16_t date, uint16_t time);
Status setHandleDateTime(int handle, uint16_t date, uint16_t time);  // on an open file, also one opened for reading

// The drive and directory prompt: fills the answer (size bytes) with a non-empty "drive:directory" text.
// Installed by the prompt window; without one the layer tries each drive's root in turn and, when none
// answers, gives the root of the drive tried last as text.
using DirectoryPrompt = int (*)(char* answer, size_t size);
void setDirectoryPrompt(DirectoryPrompt prompt);

}  // namespace kob::files
