// The applications table, the restore of the desktop through it, and running applications by name.
#include "core/apps.h"

#include <cstring>
#include <vector>

#include "core/desktopfile.h"
#include "core/services.h"
#include "core/session.h"
#include "window/hooks.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::core {

namespace {

struct TableEntry {
    const char* keyword;
    win::WindowType type;
    uint16_t recordLength;
};

constexpr TableEntry Entries[ApplicationCount] = {
    {"fw", win::WindowType::Viewer, 248},
    {"memory", win::WindowType::Memory, 24},
    {"dclock", win::WindowType::Clock, 24},
    {"wmap", win::WindowType::WindowMap, 28},
    {"cmd", win::WindowType::Command, 108},
    {"color", win::WindowType::ColourSettings, 0},
    {"mouseset", win::WindowType::MouseSettings, 0},
};
constexpr int ViewerEntry = 0, MemoryEntry = 1, ClockEntry = 2;

Application g_table[ApplicationCount];
uint8_t g_recordBuffers[ApplicationCount][MaxRecordBytes];
bool g_filled = false;

constexpr char BatchSuffix[] = ".bat";
constexpr size_t BatchSuffixBytes = sizeof BatchSuffix - 1;

void noRecord(win::Window*, uint8_t*, int) {}

RecordOperation defaultRecordOperation(int entry) {
    switch (Entries[entry].type) {
    case win::WindowType::Memory:
    case win::WindowType::Clock: return commonPart;
    case win::WindowType::ColourSettings:
    case win::WindowType::MouseSettings: return noRecord;
    default: return nullptr;
    }
}

void fillEntry(int i, bool keepOperations) {
    Application& a = g_table[i];
    a.type = Entries[i].type;
    a.recordLength = Entries[i].recordLength;
    a.recordBuffer = a.recordLength ? g_recordBuffers[i] : nullptr;
    std::strncpy(a.keyword, Entries[i].keyword, KeywordBytes - 1);
    a.keyword[KeywordBytes - 1] = '\0';
    if (!keepOperations) {
        a.open = nullptr;
        a.record = defaultRecordOperation(i);
    }
}

void ensureFilled() {
    if (g_filled) return;
    for (int i = 0; i < ApplicationCount; ++i) fillEntry(i, false);
    g_filled = true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The keyword followed by ".bat", the whole word in any letter case (DOS lists names in capitals).
bool isKeywordBatch(const char* word, const char* keyword) {
    const size_t k = std::strlen(keyword);
    if (std::strlen(word) != k + BatchSuffixBytes) return false;
    for (size_t i = 0; i < k; ++i)
        if (lowerAscii(word[i]) != lowerAscii(keyword[i])) return false;
    for (size_t i = 0; i < BatchSuffixBytes; ++i)
        if (lowerAscii(word[k + i]) != BatchSuffix[i]) return false;
    return true;
}

// The word read as a decimal number the way the C library's atoi reads it; 0 when it is none.
long numberOf(const char* word) {
    while (*word == ' ' || *word == '\t') ++word;
    bool negative = false;
    if (*word == '+' || *word == '-') negative = *word++ == '-';
    long value = 0;
    for (; *word >= '0' && *word <= '9'; ++word) {
        value = value * 10 + (*word - '0');
        if (value > 0xFFFFF) break;  // far beyond any window id
    }
    return negative ? -value : value;
}

void closeWindow(win::Window* w) {
    win::setTarget(w, win::TargetMode::Client);
    win::send(w, win::Msg::Close);
}

// Msg::Close to every top-level window of the type, front to back. Ids are taken first: each Close
// destroys a window, and a handler may destroy others.
void closeAllOfType(win::WindowType type) {
    win::Window* desk = win::desktop();
    if (!desk) return;
    std::vector<uint16_t> ids;
    for (win::Window* w = win::frontChild(desk); w && !win::isClientRecord(w); w = w->next)
        if (w->type == type) ids.push_back(w->id);
    for (uint16_t id : ids)
        if (win::Window* w = win::findChildById(desk, id, 0)) closeWindow(w);
}

void repaintAfterOpen(bool behind, uint16_t rememberedId, bool hadFront) {
    win::Window* desk = win::desktop();
    if (!desk) return;
    if (behind) {
        // Only a window that still exists is put back: the open may have closed it.
        win::Window* front = hadFront ? win::findChildById(desk, rememberedId, 0) : nullptr;
        if (!front) return;
        win::Window* opened = win::frontChild(desk);
        win::reorder(front, win::Reorder::Front);
        // The new window is painted behind it, where it shows: nothing else would ever paint it.
        if (opened && opened != front) {
            win::setTarget(opened, win::TargetMode::FrameColumns);
            win::fullRepaint(opened);
        }
        win::setTarget(front, win::TargetMode::FrameColumns);
        win::fullRepaint(front);
        win::setTarget(front, win::TargetMode::FrameColumns);
        win::textFrameRepaint(front);
        return;
    }
    win::Window* front = win::frontChild(desk);
    if (!front) return;
    win::setTarget(front, win::TargetMode::FrameColumns);
    win::frameRepaint(front);
    win::setTarget(front, win::TargetMode::FrameColumns);
    win::fullRepaint(front);
}

}  // namespace

void fillApplicationTable() {
    const bool keep = g_filled;
    for (int i = 0; i < ApplicationCount; ++i) fillEntry(i, keep);
    g_filled = true;
}

int registerApplication(const char* keyword, OpenOperation open, RecordOperation record) {
    ensureFilled();
    if (!keyword) return -1;
    for (Application& a : g_table) {
        if (std::strcmp(a.keyword, keyword) != 0) continue;
        a.open = open;
        if (record) a.record = record;
        return 0;
    }
    return -1;
}

void resetApplicationTable() {
    for (int i = 0; i < ApplicationCount; ++i) fillEntry(i, false);
    g_filled = true;
}

const Application* applicationTable() {
    ensureFilled();
    return g_table;
}

const Application* applicationByType(win::WindowType type) {
    ensureFilled();
    for (const Application& a : g_table)
        if (a.type == type) return &a;
    return nullptr;
}

const Application* applicationByKeyword(const char* keyword) {
    ensureFilled();
    if (!keyword) return nullptr;
    for (const Application& a : g_table)
        if (std::strcmp(a.keyword, keyword) == 0) return &a;
    return nullptr;
}

int openApplication(const Application* app, uint8_t* record, int argc, char** argv) {
    if (!app || !app->open) return -1;
    return app->open(record, argc, argv);
}

int restoreApplications() {
    fillApplicationTable();
    if (desktopLoaded()) {
        // In file order; a type without a record (or unknown) stops the restore, and a record is opened
        // only when all its bytes are there.
        uint8_t* record = desktopRecords();
        size_t left = desktopRecordBytes();
        const int count = desktopHeader().recordCount;
        for (int i = 0; i < count && record && left >= 2; ++i) {
            const Application* app = applicationByType(static_cast<win::WindowType>(getSigned(record + RecordType)));
            if (!app || app->recordLength == 0 || left < app->recordLength) break;
            openApplication(app, record, 0, nullptr);
            record += app->recordLength;
            left -= app->recordLength;
        }
        releaseDesktopRecords();
    } else {
        openApplication(&g_table[MemoryEntry], nullptr, 0, nullptr);
        openApplication(&g_table[ClockEntry], nullptr, 0, nullptr);
        openApplication(&g_table[ViewerEntry], nullptr, 0, nullptr);
    }
    if (!win::findChildByType(win::desktop(), win::WindowType::Viewer, 0))
        openApplication(&g_table[ViewerEntry], nullptr, 0, nullptr);
    return win::topLevelCount() - win::fixedWindowCount();
}

void openApplications() {
    // A desktop file of which nothing could be restored is kept as it is: writing now would replace the
    // user's desktop by an empty one.
    const bool keepDesktopFile = desktopLoaded();
    if (restoreApplications() <= 0) endShell(ExitEnd, "Cannot open Applications.", !keepDesktopFile);
}

int runApplication(char** argv, int mode) {
    ensureFilled();
    int count = 0;
    while (argv && argv[count] && argv[count][0]) ++count;
    if (count == 0) return -1;
    const bool behind = argv[count - 1][0] == '&';
    win::Window* desk = win::desktop();
    win::Window* front = desk ? win::frontChild(desk) : nullptr;
    const uint16_t frontId = front ? front->id : 0;

    const int at = mode == RunThroughInterpreter ? 2 : 0;
    if (at >= count) return -1;
    const char* word = argv[at];
    const bool closeMode = std::strcmp(word, "close") == 0;
    const char* closeWord = closeMode && at + 1 < count ? argv[at + 1] : nullptr;

    for (const Application& a : g_table) {
        if (std::strcmp(word, a.keyword) == 0 || isKeywordBatch(word, a.keyword)) {
            openApplication(&a, nullptr, count - at, argv + at);
            repaintAfterOpen(behind, frontId, front != nullptr);
            emptyMarkedList();
            return 0;
        }
        if (!closeWord) continue;
        if (std::strcmp(closeWord, a.keyword) == 0) {
            closeAllOfType(a.type);
            return 0;
        }
        const long id = numberOf(closeWord);
        if (id > 0 && id <= UINT16_MAX && desk) {
            if (win::Window* w = win::findChildById(desk, static_cast<uint16_t>(id), 0)) {
                closeWindow(w);
                return 0;
            }
        }
    }
    return closeMode ? 0 : -1;
}

void emptyMarkedList() {
    if (desktopServices().emptyMarkedList) desktopServices().emptyMarkedList();
}

}  // namespace kob::core
