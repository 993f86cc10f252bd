// The file layer over the DOS services: the critical-error flag is cleared before each check and read
// afterwards, and while it is raised an operation counts as failed.
#include "files/doslayer.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/sjis.h"
#include "files/internal.h"
#include "platform/machine/tasks.h"
#include "platform/dos/attr.h"
#include "platform/dos/dirs.h"
#include "platform/dos/drives.h"
#include "platform/dos/error.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/machine/endsignals.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"

namespace kob::files {

namespace {

using dos::lastFailure;

char g_changeBuffer[DirectoryBytes];
char g_currentBuffer[DirectoryBytes];
DirectoryPrompt g_prompt = nullptr;

// A write-protected disk met since the command began: none, one the box has still to tell, one it told.
enum class WriteProtect { None, Unshown, Shown };
WriteProtect g_writeProtect = WriteProtect::None;
dos::CriticalRecord g_writeProtectRecord{};  // what the box tells of it

bool recordsWriteProtect(const dos::CriticalRecord& record) {
    return (record.errorInfo & dos::ErrorInfoNotDisk) == 0 &&
           (record.errorCode & 0xFF) == static_cast<uint16_t>(dos::CriticalCode::WriteProtected);
}

// The box for the raised flag, which it clears; a write-protected disk it tells is told.
void showCriticalError() {
    if (recordsWriteProtect(dos::criticalRecord())) g_writeProtect = WriteProtect::Shown;
    dos::clearCriticalFlag();
    dos::showCriticalBox();
}

int letterToDrive(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// The full current directory of the current drive into a 69-byte buffer; false (and an empty text)
// when it cannot be read.
bool readCurrentDirectory(char* out) {
    char path[DirectoryBytes];
    int drive = dos::currentDrive();
    out[0] = '\0';
    if (dos::getCurrentDirectory(0, path, sizeof path).failed()) return false;
    int n = std::snprintf(out, DirectoryBytes, "%c:\\%s", 'A' + drive, path);
    if (n < 0 || static_cast<size_t>(n) >= DirectoryBytes) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// The change itself, without the flag and the read of the result: a drive alone, a drive and a directory,
// or a directory.
bool applyChange(const char* text, bool makeMissing) {
    size_t length = std::strlen(text);
    if (length >= 2 && text[length - 1] == ':') return selectDrive(letterToDrive(text[length - 2])).ok();
    const char* directory = text;
    if (const char* colon = std::strchr(text, ':')) {
        if (colon == text || selectDrive(letterToDrive(colon[-1])).failed()) return false;
        directory = colon + 1;
    }
    if (dos::enterDirectory(directory).ok()) return true;
    if (!makeMissing) return false;
    (void)dos::makeDirectory(directory);  // the enter below tells whether it is there
    return dos::enterDirectory(directory).ok();
}

}  // namespace

void noteCriticalError() {
    const dos::CriticalRecord& record = dos::criticalRecord();
    if (g_writeProtect != WriteProtect::None || !recordsWriteProtect(record)) return;
    g_writeProtect = WriteProtect::Unshown;
    g_writeProtectRecord = record;
}

void forgetWriteProtect() { g_writeProtect = WriteProtect::None; }

bool reportWriteProtect() {
    const WriteProtect met = g_writeProtect;
    g_writeProtect = WriteProtect::None;
    if (met == WriteProtect::Unshown) {
        // The box shows the record: the disk's error again, whatever was recorded after it.
        const dos::CriticalRecord& r = g_writeProtectRecord;
        dos::criticalHandler(r.errorCode, r.errorInfo, r.deviceHeader);
        dos::clearCriticalFlag();
        dos::showCriticalBox();
    }
    return met != WriteProtect::None;
}

Status checkWritable(const char* path) {
    dos::clearCriticalFlag();
    // A place that cannot be reached is left to the change itself to fail on.
    int drive = 0;
    const bool isProtected = path && dos::isWriteProtected(path, &drive);
    dos::clearCriticalFlag();
    if (!isProtected) return {};
    // As the disk answers a change: through the critical-error hook.
    dos::reportCritical(dos::CriticalCode::WriteProtected, drive);
    noteCriticalError();
    dos::clearCriticalFlag();
    return dos::failWith(DosError::WriteProtected);
}

// Creates the first free "TMP" + number + ".$$$" in the directory whose part of `temp` is its first
// dirLength bytes; the name is taken only if it is still free when made (another process may take it):
// 0 with the name in temp, where it went in *made and the handle in *out, -1 when the directory cannot be
// written, -2 when every number is taken. With `beside`, the directory is the one that destination was
// resolved in, not looked up again.
int createTemporary(char* temp, size_t dirLength, int* out, dos::CreatedFile* made, uint32_t hostMode,
                    const dos::Destination* beside) {
    for (unsigned number = 1; number <= 99999; ++number) {
        // "TMP" + number + ".$$$": the caller left room for the longest.
        char* p = temp + dirLength;
        std::memcpy(p, "TMP", 3);
        p = std::to_chars(p + 3, temp + PathBytes, number).ptr;
        std::memcpy(p, ".$$$", 5);
        const dos::Result<int> created = guarded([&] {
            return beside ? dos::createNewFileBeside(*beside, temp + dirLength, temp, hostMode, made)
                          : dos::createNewFile(temp, hostMode, made);
        });
        *out = created.valueOr(-1);
        if (created.ok()) return 0;
        if (dos::lastError() != dos::DosError::FileExists || dos::criticalFlag()) return -1;
    }
    return -2;
}

// Takes a temporary file away again, from where it was made. An interrupted or briefly failing unlink is
// tried again, so a failed copy leaves no "TMP*.$$$" behind unless the host refuses every time.
void removeTemporary(const dos::CreatedFile& temp) {
    constexpr int Tries = 4;
    for (int i = 0; i < Tries; ++i)
        if (dos::deleteCreated(temp).ok()) return;
}

KeyWord pollKey() {
    // A signal that ends the shell is not acted on in here but read as ESC: the copy or the walk that
    // polls gives up cleanly (no temporary file, no source deleted after a partial copy), and the shell
    // ends at its next wait outside such a poll.
    {
        const host::EndSignalHold hold;
        if (tasks::started()) {
            // Other tasks run now and may change what a step looked at.
            dos::forgetStepStats();
            tasks::yield();
        } else {
            host::poll();
        }
    }
    if (host::pendingEndSignal() != 0) return keyWordFor(ScanEsc, 0);
    KeyWord key = kbd::readKey(kbd::ReadMode::Peek);
    if (key == NoKey) return NoKey;
    kbd::readKey(kbd::ReadMode::Word);
    return key;
}

Step::Step(StepOver over) {
    if (over == StepOver::CurrentListing) dos::beginListedStep(dos::hostDirectoryOf(dos::currentDrive()));
    else dos::beginStep();
}
Step::~Step() { end(); }
void Step::end() {
    if (open) dos::endStep();
    open = false;
}

Result<int> openFile(const char* path, FileMode mode) {
    return guarded([&] {
        switch (mode) {
        case FileMode::Read: return dos::openFile(path, dos::OpenMode::Read);
        case FileMode::Write: return dos::openFile(path, dos::OpenMode::Write);
        case FileMode::Create: return dos::createFile(path);
        case FileMode::ReadExclusive: return dos::openFile(path, dos::OpenMode::ReadExclusive);
        }
        return dos::Result<int>(lastFailure());
    });
}

Result<int> readFile(int handle, void* buffer, unsigned count) {
    if (count > MaxTransfer) return lastFailure();
    return guarded([&] { return dos::readFile(handle, buffer, static_cast<uint16_t>(count)); });
}

Result<int> writeFile(int handle, const void* buffer, unsigned count) {
    if (count > MaxTransfer) return lastFailure();
    return guarded([&] { return dos::writeFile(handle, buffer, static_cast<uint16_t>(count)); });
}

void closeFile(int handle) { (void)dos::closeFile(handle); }

Status deleteFile(const char* path) { return guarded([&] { return dos::deleteFile(path); }); }
Status makeDirectory(const char* path) { return guarded([&] { return dos::makeDirectory(path); }); }
Status removeDirectory(const char* path) { return guarded([&] { return dos::removeDirectory(path); }); }
Status enterDirectory(const char* path) { return guarded([&] { return dos::enterDirectory(path); }); }
Status renameFile(const char* from, const char* to) { return guarded([&] { return dos::renameFile(from, to); }); }

int currentDrive() { return dos::currentDrive(); }
int driveCount() { return dos::driveCount(); }

Status selectDrive(int drive) {
    if (drive < 0 || drive >= dos::driveCount()) return lastFailure();
    dos::setCurrentDrive(drive);
    dos::clearCriticalFlag();
    char text[DirectoryBytes];
    bool read = readCurrentDirectory(text);
    if (!read && !dos::criticalFlag() && dos::driveReady(drive)) {
        // The drive answers but its directory was removed behind the shell's back: the drive's own
        // directory goes back to its root, or the drive could never be chosen again.
        dos::setDriveDirectory(drive, {});
        read = readCurrentDirectory(text);
    }
    if (dos::criticalFlag() || !read || text[0] != 'A' + drive) return lastFailure();
    return {};
}

uint32_t freeSpace(int drive) {
    int d = drive == 0 ? dos::currentDrive() : drive - 1;
    uint64_t bytes = 0;
    dos::clearCriticalFlag();
    if (!dos::freeBytes64(d, &bytes) || dos::criticalFlag()) return 0;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

const char* changeDirectory(const char* text) {
    dos::clearCriticalFlag();
    bool changed = text && applyChange(text, false);
    dos::clearCriticalFlag();
    bool read = readCurrentDirectory(g_changeBuffer);
    if (dos::criticalFlag() || !changed || !read) return nullptr;
    return g_changeBuffer;
}

const char* currentDirectory() {
    bool changeFailed = false;
    int fallbackDrive = 0;
    for (;;) {
        dos::clearCriticalFlag();
        bool read = readCurrentDirectory(g_currentBuffer);
        if (read && !dos::criticalFlag() && !changeFailed) return g_currentBuffer;
        showCriticalError();
        g_currentBuffer[0] = '\0';
        if (g_prompt) {
            while (g_currentBuffer[0] == '\0') g_prompt(g_currentBuffer, sizeof g_currentBuffer);
            g_currentBuffer[sizeof g_currentBuffer - 1] = '\0';
        } else {
            // Nobody to ask: each drive's root in turn, and after the last one the root of the current
            // drive as text, so the caller still gets a place to show.
            while (fallbackDrive < dos::driveCount() && !dos::driveMapped(fallbackDrive)) ++fallbackDrive;
            if (fallbackDrive >= dos::driveCount()) {
                std::snprintf(g_currentBuffer, sizeof g_currentBuffer, "%c:\\", 'A' + dos::currentDrive());
                return g_currentBuffer;
            }
            std::snprintf(g_currentBuffer, sizeof g_currentBuffer, "%c:\\", 'A' + fallbackDrive++);
        }
        changeFailed = !applyChange(g_currentBuffer, false);
        dos::clearCriticalFlag();
    }
}

Status enterOrMakeDirectory(char* buffer) {
    dos::clearCriticalFlag();
    bool done = applyChange(buffer, true);
    readCurrentDirectory(buffer);
    if (dos::criticalFlag()) {
        showCriticalError();
        return lastFailure();
    }
    return done ? Status{} : lastFailure();
}

bool sameDirectory(const char* a, const char* b) {
    dos::clearCriticalFlag();
    dos::Resolved x, y;
    if (dos::resolvePath(a ? a : ".", dos::ResolveMode::Existing, &x) != dos::DosError::None ||
        dos::resolvePath(b ? b : ".", dos::ResolveMode::Existing, &y) != dos::DosError::None)
        return false;
    return S_ISDIR(x.st.st_mode) && S_ISDIR(y.st.st_mode) && x.st.st_dev == y.st.st_dev &&
           x.st.st_ino == y.st.st_ino;
}

bool stillListed(const char* path, const dos::HostId& listed) {
    if (!listed.known()) return true;
    dos::HostId now;
    return guarded([&] { return dos::listedIdentity(path, &now); }).ok() && now == listed;
}

Status entryState(const char* path, EntryState* state) {
    return guarded([&] { return dos::listedIdentity(path, &state->id, &state->size, &state->modified); });
}

Status commitVolume(const char* path) { return guarded([&] { return dos::commitVolume(path); }); }
Status commitDirectory(const char* path) { return guarded([&] { return dos::commitDirectory(path); }); }

Status deleteUnchanged(const char* path, const EntryState& state) {
    return guarded([&] { return dos::deleteUnchanged(path, state.id, state.size, state.modified); });
}

Status deleteListed(const char* path, const dos::HostId& listed) {
    if (!listed.known()) return deleteFile(path);
    return guarded([&] { return dos::deleteUnchanged(path, listed, -1, 0); });
}

Status deleteLink(const char* path) { return guarded([&] { return dos::deleteLink(path); }); }

size_t directoryPartLength(const char* path) {
    size_t cut = 0;
    std::string_view text(path);
    for (size_t i = 0; i < text.size();) {
        size_t n = sjis::charLength(text, i);
        if (n == 1 && (text[i] == '\\' || text[i] == '/' || text[i] == ':')) cut = i + 1;
        i += n;
    }
    return cut;
}

Status writeWholeFile(const char* path, const void* data, unsigned size) {
    if (!path || (!data && size) || size > MaxTransfer) return lastFailure();
    dos::clearCriticalFlag();
    uint8_t attributes;
    if (dos::getAttributes(path, &attributes).ok() &&
        (attributes & (dos::AttrReadOnly | dos::AttrDirectory | dos::AttrVolume)))
        return lastFailure();
    if (dos::criticalFlag()) return lastFailure();

    const size_t dirLength = directoryPartLength(path);
    if (dirLength + 13 > PathBytes) return lastFailure();
    char temp[PathBytes];
    std::memcpy(temp, path, dirLength);
    int out = -1;
    dos::CreatedFile made;
    if (createTemporary(temp, dirLength, &out, &made) != 0) return lastFailure();
    const int put =
        size ? guarded([&] { return dos::writeFile(out, data, static_cast<uint16_t>(size)); }).valueOr(-1) : 0;
    const bool ok = put == static_cast<int>(size) && guarded([&] { return dos::commitFile(out); }).ok();
    const bool closed = guarded([&] { return dos::closeFile(out); }).ok();
    // The new file takes the old one's place in one step, keeping its host name.
    if (!ok || !closed || guarded([&] { return dos::replaceCreated(made, path); }).failed()) {
        removeTemporary(made);
        return lastFailure();
    }
    return {};
}

void displayForm(char* text) {
    std::string_view view(text);
    for (size_t i = 0; i < view.size();) {
        size_t n = sjis::charLength(view, i);
        if (n == 1 && text[i] == '\\') text[i] = '/';
        i += n;
    }
}

void dosForm(char* text) {
    for (char* p = text; *p; ++p)
        if (*p == '/') *p = '\\';
}

void addSeparator(char* text, size_t capacity) {
    std::string_view view(text);
    size_t lastStart = view.size();
    for (size_t i = 0; i < view.size(); i += sjis::charLength(view, i)) lastStart = i;
    if (lastStart < view.size() && sjis::charLength(view, lastStart) == 1) {
        char last = view[lastStart];
        if (last == '/' || last == '\\' || last == ':') return;
    }
    if (view.size() + 2 > capacity) return;
    text[view.size()] = '\\';
    text[view.size() + 1] = '\0';
}

Status findFirst(const char* pattern, uint8_t attributes, dos::FindData* data, dos::SearchDetail detail) {
    return guarded([&] { return dos::findFirst(pattern, attributes, data, detail); });
}

Status findNext(dos::FindData* data) { return guarded([&] { return dos::findNext(data); }); }

void findClose(dos::FindData* data) { dos::findClose(data); }

std::vector<std::string> namesByInode(const char* directory) {
    dos::clearCriticalFlag();
    std::vector<std::string> names = dos::namesByInode(directory);
    if (dos::criticalFlag()) names.clear();
    return names;
}

DosError lastErrorCode() { return dos::lastError(); }

Status getAttributes(const char* path, uint8_t* attributes) {
    return guarded([&] { return dos::getAttributes(path, attributes); });
}

Status setAttributes(const char* path, uint8_t attributes) {
    return guarded([&] { return dos::setAttributes(path, attributes); });
}

Status getDateTime(const char* path, uint16_t* date, uint16_t* time) {
    const Result<int> opened = guarded([&] { return dos::openFile(path, dos::OpenMode::Read); });
    if (opened.failed()) return opened.status();
    const int handle = opened.value();
    dos::DosStamp stamp;
    const Status result = guarded([&] { return dos::getFileStamp(handle, &stamp); });
    (void)dos::closeFile(handle);  // opened for reading: nothing to lose
    if (result.ok()) {
        *date = stamp.date;
        *time = stamp.time;
    }
    return result;
}

Status setDateTime(const char* path, uint16_t date, uint16_t time) {
    const Result<int> opened = guarded([&] { return dos::openFile(path, dos::OpenMode::Read); });
    if (opened.failed()) return opened.status();
    const int handle = opened.value();
    const Status result = guarded([&] { return dos::setFileStamp(handle, {date, time}); });
    (void)dos::closeFile(handle);
    return result;
}

Status setHandleDateTime(int handle, uint16_t date, uint16_t time) {
    return guarded([&] { return dos::setFileStamp(handle, {date, time}); });
}

void setDirectoryPrompt(DirectoryPrompt prompt) { g_prompt = prompt; }

}  // namespace kob::files
