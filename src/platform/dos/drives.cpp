// The drive map, the current drive and each drive's current directory.
#include "platform/dos/drives.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/sjis.h"
#include "platform/dos/driveops.h"
#include "platform/dos/error.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace kob::dos {

namespace {

struct Drive {
    std::string root;   // empty: no drive
    std::string label;  // Shift-JIS
    std::vector<std::string> directory;
};

struct DriveState {
    bool configured = false;
    Drive drives[MaxDrives];
    int count = 0;
    int current = 0;
};

DriveState& state() {
    static DriveState s;
    return s;
}

void ensureConfigured() {
    if (!state().configured) configureDrives();
}

int letterIndex(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// Splits "A=x;B=y" into (index, value) pairs; entries without a letter and "=" are skipped.
template <typename Fn>
void forEachEntry(std::string_view text, Fn fn) {
    while (!text.empty()) {
        size_t end = text.find(';');
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        if (item.size() < 2 || item[1] != '=') continue;
        int index = letterIndex(item[0]);
        if (index < 0) continue;
        fn(index, item.substr(2));
    }
}

// The default label: the last component of the host directory in DOS characters, "ROOT" for "/".
std::string defaultLabel(const std::string& root) {
    size_t slash = root.find_last_of('/');
    std::string last = slash == std::string::npos ? root : root.substr(slash + 1);
    if (last.empty()) return "ROOT";
    std::string sjisText = sjis::upperAscii(sjis::fromUtf8(last));
    std::string out;
    for (size_t i = 0; i < sjisText.size();) {
        size_t n = sjis::charLength(sjisText, i);
        unsigned char c = static_cast<unsigned char>(sjisText[i]);
        if (n == 2) out.append(sjisText, i, 2);
        else out.push_back(isForbiddenByte(c) && c != ' ' ? '_' : static_cast<char>(c));
        i += n;
    }
    out.resize(sjis::fitBytes(out, LabelBytes));
    return out;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return "/";
}

void applyLabels(std::string_view labels) {
    DriveState& s = state();
    forEachEntry(labels, [&](int index, std::string_view value) {
        std::string text = sjis::upperAscii(sjis::fromUtf8(value));
        text.resize(sjis::fitBytes(text, LabelBytes));
        s.drives[index].label = text;
    });
}

// The start place: the drive holding the host's current directory (the longest root wins) and as deep
// into it as DOS names and the 68-byte limit reach.
void takeHostDirectory() {
    DriveState& s = state();
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return;
    DosPath path;
    if (!dosPathOfHost(buffer, &path)) return;
    while (!path.components.empty() && fullDosLength(path.components) >= DirectoryBytes)
        path.components.pop_back();
    s.current = path.drive;
    s.drives[path.drive].directory = path.components;
}

}  // namespace

bool setDriveMap(std::string_view map, std::string_view labels) {
    DriveState& s = state();
    s.configured = true;
    unmountDriveVolumes();
    for (Drive& d : s.drives) d = Drive{};
    s.count = 0;
    s.current = 0;
    forEachEntry(map, [&](int index, std::string_view value) {
        std::string root(value);
        // "~/" is the home directory, as the user would write it in a shell.
        if (root.rfind("~/", 0) == 0) root = joinHost(homeDirectory(), root.substr(2));
        if (root.empty() || root[0] != '/') return;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        s.drives[index].root = root;
        s.drives[index].label = defaultLabel(root);
        // A file is a disk image or an archive, its own label the drive's.
        if (std::string label; mapDriveFile(index, root, &label)) s.drives[index].label = label;
    });
    int first = -1;
    for (int i = 0; i < MaxDrives; ++i) {
        if (s.drives[i].root.empty()) continue;
        if (first < 0) first = i;
        s.count = i + 1;
    }
    s.current = first < 0 ? 0 : first;
    applyLabels(labels);
    forgetAllNames();
    return first >= 0;
}

void configureDrives() {
    const char* map = std::getenv("KOBDRIVES");
    const char* labels = std::getenv("KOBLABELS");
    bool ok = map && *map && setDriveMap(map, labels ? labels : "");
    if (!ok) setDriveMap("A=" + homeDirectory() + ";B=/", labels ? labels : "");
    takeHostDirectory();
}

int driveCount() {
    ensureConfigured();
    return state().count;
}

bool driveMapped(int drive) {
    ensureConfigured();
    return drive >= 0 && drive < MaxDrives && !state().drives[drive].root.empty();
}

const std::string& driveRoot(int drive) {
    static const std::string none;
    if (!driveMapped(drive)) return none;
    return state().drives[drive].root;
}

std::string volumeLabel(int drive) {
    if (!driveMapped(drive)) return {};
    return state().drives[drive].label;
}

bool driveReady(int drive) {
    if (!driveMapped(drive)) return false;
    return driveOpsOfDrive(drive).ready(drive);
}

bool checkDriveReady(int drive) {
    if (!driveMapped(drive)) {
        setLastError(DosError::InvalidDrive);
        return false;
    }
    if (driveReady(drive)) return true;
    reportCritical(CriticalCode::DriveNotReady, drive);
    return false;
}

int currentDrive() {
    ensureConfigured();
    return state().current;
}

int setCurrentDrive(int drive) {
    if (driveMapped(drive)) state().current = drive;
    return state().count;
}

const std::vector<std::string>& driveDirectory(int drive) {
    static const std::vector<std::string> none;
    if (!driveMapped(drive)) return none;
    return state().drives[drive].directory;
}

void setDriveDirectory(int drive, std::vector<std::string> components) {
    if (driveMapped(drive)) state().drives[drive].directory = std::move(components);
}

bool freeBytes64(int drive, uint64_t* bytes) { return driveOpsOfDrive(drive).freeBytes(drive, bytes); }

bool isWriteProtected(std::string_view path, int* drive) {
    Resolved place;
    if (resolvePath(path, ResolveMode::MayBeNew, &place) != DosError::None) return false;
    *drive = place.drive;
    return driveOpsOfDrive(place.drive).writeProtected(place);
}

}  // namespace kob::dos
