// The File menu: the pop-up below (or above) a viewer's menu bar, and its eight commands over the
// viewer's list and marks and the file layer's copy, move and delete engine.
#include "viewer/filemenu.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "files/copy.h"
#include "files/doslayer.h"
#include "files/engine.h"
#include "viewer/fileinfo.h"
#include "platform/dos/attr.h"
#include "viewer/layout.h"
#include "viewer/marked.h"
#include "viewer/viewer.h"
#include "viewer/views.h"
#include "window/colours.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/target.h"
#include "window/textout.h"
#include "wm/dialog.h"
#include "wm/lineedit.h"
#include "wm/menu.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::viewer {

using win::Control;
using win::Window;

namespace {

constexpr int32_t MenuItemWidth = FileMenuWidth - 2;
constexpr int MenuItems = 8;
constexpr const char* MenuTexts[MenuItems] = {"maKe dir", "Copy",   "duPlicate", "Move",
                                              "Rename",   "Delete", "Attrib",    "reV mark"};
constexpr int32_t PromptOffset = 16;
constexpr size_t AnswerBytes = NameFieldWidth + 2;
constexpr int32_t DeleteBoxWidth = 248, DeleteBoxHeight = 48;
constexpr int32_t DropQuestionHeight = 64;

// The viewer's directory, copied (the viewer's text may change with the next reading).
bool pathOf(Window* viewer, char* out, size_t size) {
    const ViewerState* s = stateOf(viewer);
    if (!s || std::strlen(s->path) + 1 > size) return false;
    std::memcpy(out, s->path, std::strlen(s->path) + 1);
    return true;
}

uint32_t markedEntryCount(Window* viewer) {
    const ViewerState* s = stateOf(viewer);
    return s ? s->markedCount : 0;
}
uint32_t entryCount(Window* viewer) {
    const ViewerState* s = stateOf(viewer);
    return s ? s->entryCount : 0;
}
// Entry k of the viewer's list (1-based).
FileEntry* listEntry(Window* viewer, uint32_t k) {
    ViewerState* s = stateOf(viewer);
    return s ? entryAt(*s, k) : nullptr;
}
// A copy of entry k, for a command that asks the user before it acts (the list may be read again meanwhile).
bool copyEntry(Window* viewer, uint32_t k, FileEntry* e) {
    const FileEntry* at = listEntry(viewer, k);
    if (!at) return false;
    *e = *at;
    return true;
}
bool isMarked(Window* viewer, uint32_t k) {
    const ViewerState* s = stateOf(viewer);
    return s && entryMarked(*s, k);
}
// The number of the cursor's entry; 0 when the list is empty.
uint32_t cursorNumber(Window* viewer) {
    const ViewerState* s = stateOf(viewer);
    return s ? s->cursor : 0;
}

// Marks, counts and the marked list cleared, and the status line told.
void unmarkViewer(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    if (!s) return;
    unmarkAll(*s);
    clearMarked();
    s->markedCount = 0;
    s->markedBytes = 0;
    updateStatus(*s);
}

// How a command shows the entry it works on: the mark's look of the view in the working colour while it works, the
// normal one after, and a check for an entry deleted.
void drawEntry(Window* viewer, uint32_t k, files::EntryLook look) {
    ViewerState* s = stateOf(viewer);
    if (!s || !entryAt(*s, k) || !s->fileList) return;
    const Control placed = placedItem(*s, k);
    const Control* item = &placed;
    const bool standard = s->viewStyle == ViewStyle::Standard;
    const int markStyle = standard ? wm::StyleButtonBullet : wm::StyleButtonMarkRing;
    const win::Paint paint(s->fileList);
    const int working = win::paletteOf(win::Colour::Working);
    switch (look) {
    case files::EntryLook::Working: wm::drawStyleOverlapped(item, markStyle, working); break;
    case files::EntryLook::Marked: wm::drawStyleOverlapped(item, markStyle, wm::DefaultColour); break;
    case files::EntryLook::Deleted: wm::drawStyleOverlapped(item, wm::StyleButtonCheck, working); break;
    }
}

// The first entry in list order whose mark is set: its number, or 0.
uint32_t firstMarked(Window* viewer, FileEntry* entry) {
    const uint32_t n = entryCount(viewer);
    for (uint32_t k = 1; k <= n; ++k)
        if (isMarked(viewer, k) && copyEntry(viewer, k, entry)) return k;
    return 0;
}

// An entry whose name no longer reaches the file it was listed as (a program run meanwhile changed the
// directory): it is left alone, the user is told, and every viewer shows the directory as it is now.
bool staleEntry(const FileEntry& entry, const char* message = nullptr) {
    if (files::stillListed(entry.name, entry.host)) return false;
    char text[files::PathBytes + 40];
    if (!message) {
        std::snprintf(text, sizeof text, "%s has changed since it was listed.", entry.name);
        message = text;
    }
    wm::showAlert(message);
    refreshAllViewers();
    return true;
}

// The key word holds a scan code alone between entries; ESC's is 0. True when the walk must stop.
bool escapeBetweenEntries() {
    KeyWord& key = win::input().key;
    if (key == ScanEsc) return true;
    const KeyWord polled = files::pollKey();
    key = polled == NoKey ? NoKey : scanOf(polled);
    return key == ScanEsc;
}

// The menu bar's text row as the progress line.
struct RowView {
    Window* viewer = nullptr;
    Window* bar = nullptr;
    std::vector<uint32_t> numbers;  // entry numbers of the engine's selection
};

void clearBarRow(Window* bar) {
    if (!bar) return;
    const win::Paint paint(bar);
    char blanks[win::Columns + 1];
    std::memset(blanks, ' ', win::Columns);
    blanks[win::Columns] = '\0';
    win::writeText(0, 0, blanks);
}

void writeBarRow(Window* bar, int column, const char* line, bool inColourZero) {
    if (!bar) return;
    const win::Paint paint(bar);
    if (inColourZero) win::setTextColour(win::Colour::Text);
    win::writeText(column, 0, line);
}

files::EngineView engineView(RowView* row) {
    files::EngineView view;
    view.context = row;
    view.clearRow = [](void* c) { clearBarRow(static_cast<RowView*>(c)->bar); };
    view.writeRow = [](void* c, int column, const char* line, bool zero) {
        writeBarRow(static_cast<RowView*>(c)->bar, column, line, zero);
    };
    view.repaintMenuBar = [](void* c) {
        Window* bar = static_cast<RowView*>(c)->bar;
        if (!bar) return;
        const win::Paint paint(bar);
        win::send(bar, win::Msg::Paint);
    };
    view.entryLook = [](void* c, size_t index, files::EntryLook look) {
        auto* row = static_cast<RowView*>(c);
        if (index < row->numbers.size()) drawEntry(row->viewer, row->numbers[index], look);
    };
    view.finish = [](void* c) {
        unmarkViewer(static_cast<RowView*>(c)->viewer);
        refreshAllViewers();
    };
    view.alert = [](void*, const char* message) { wm::showAlert(message); };
    return view;
}

// The line input box at the viewer's place plus (16, 16): true with a non-empty answer.
bool prompt(Window* viewer, const char* question, char* answer) {
    std::memset(answer, 0, AnswerBytes);
    const int32_t x = (viewer ? viewer->x : 0) + PromptOffset, y = (viewer ? viewer->y : 0) + PromptOffset;
    const win::WindowRef ref(viewer);
    const int result = wm::lineInputBox(x, y, answer, NameFieldWidth, question, true, false);
    size_t n = strnlen(answer, AnswerBytes - 1);
    while (n > 0 && answer[n - 1] == ' ') answer[--n] = '\0';
    return result == wm::LineAccepted && n > 0 && ref.get();
}

void writeProgress(Window* bar, const char* format, const char* a, const char* b = nullptr) {
    char line[win::Columns + 1];
    // The bar has one row: a long name is cut at its end.
    if (std::snprintf(line, sizeof line, format, a, b) < 0) line[0] = '\0';
    writeBarRow(bar, 0, line, false);
}

// The end of a command that changes the disk: a write-protected disk that refused a change is told in the
// critical-error box, and then the command's own failure message, which would only repeat it, is not.
void tellFailure(bool failed, const char* message) {
    const bool told = files::reportWriteProtect();
    if (failed && !told) wm::showAlert(message);
}

}  // namespace

void upperCaseName(char* text) {
    const std::string upper = sjis::upperAscii(text);
    std::memcpy(text, upper.c_str(), upper.size() + 1);
}

win::Point fileMenuPosition(const Window* bar, int32_t itemX) {
    const Window* desk = win::desktop();
    const win::Point o = win::absoluteOrigin(bar);
    const int32_t screenX = o.x + bar->x, barTop = o.y + bar->y;
    int32_t y = barTop + bar->height;
    if (!(win::ScreenHeight - barTop > FileMenuHeight || barTop < win::ScreenHeight / 2)) y = barTop - FileMenuHeight;
    return {screenX + itemX - desk->x + desk->scrollX, y - desk->y + desk->scrollY};
}

int fileMenu(Window* viewer, Window* bar, int32_t itemX) {
    if (!bar) return -1;
    const win::Point at = fileMenuPosition(bar, itemX);
    Window* menu = win::createWindow(win::desktop(), {.x = at.x, .y = at.y, .width = FileMenuWidth,
                                                      .height = FileMenuHeight, .border = 1,
                                                      .foreColour = win::paletteOf(win::Colour::Text),
                                                      .backColour = win::colourRole(win::RoleMenuFace),
                                                      .grid = win::GridCells});
    if (!menu || wm::createMenuItems(menu, MenuItemWidth, MenuItems) != 0) {
        if (menu) wm::closeMenu(menu);
        return -1;
    }
    for (int i = 0; i < MenuItems; ++i) {
        win::Control* c = win::findControlByIndex(menu, static_cast<uint16_t>(i + 1), 1);
        if (!c) continue;
        c->key = FileMenuLetters[i];
        c->label = MenuTexts[i];
        c->controlFlags = wm::ItemLabel;
    }
    wm::drawMenu(menu);
    wm::waitForRelease();
    const win::WindowRef viewerRef(viewer), barRef(bar), menuRef(menu);
    const int chosen = wm::runMenu(menu, wm::MenuVertical | wm::MenuLeaveSideways, 0);
    if ((bar = barRef.get())) {
        // The "File" item in its normal look again.
        const win::Paint paint(bar);
        for (win::Control* c = bar->controls ? bar->controls->prev : nullptr; c && c != bar->controls; c = c->prev)
            if (c->x == itemX) wm::drawStyle(c, wm::StyleMenuFill, wm::DefaultColour);
    }
    wm::closeMenu(menuRef.get());
    if (chosen <= 0 || chosen > MenuItems) {
        const KeyWord key = win::input().key;
        if (key != NoKey && scanOf(key) == ScanLeft) return 1;
        if (key != NoKey && scanOf(key) == ScanRight) return 2;
        return 0;
    }
    if (!(viewer = viewerRef.get())) return 0;
    win::setTextColour(win::colourRole(win::RoleMenuText));
    runFileCommand(viewer, barRef.get(), FileMenuLetters[chosen - 1]);
    return 0;
}

void runFileCommand(Window* viewer, Window* bar, char letter) {
    char answer[AnswerBytes];
    char question[NameFieldWidth + 40];
    FileEntry entry;
    const win::WindowRef ref(viewer);
    switch (letter) {
    case 'K':
        if (!prompt(viewer, "Make directory. Input name.", answer)) return;
        upperCaseName(answer);
        makeDirectories(ref.get(), bar, answer);
        return;
    case 'C':
    case 'M': {
        if (markedEntryCount(viewer) == 0) return;
        const bool move = letter == 'M';
        if (!prompt(viewer, move ? "Move files. Input destination directory." : "Copy files. Input destination directory.",
                    answer))
            return;
        static_cast<void>(copyCommand(ref.get(), bar, answer, move));  // it says what it could not do
        return;
    }
    case 'P':
        if (markedEntryCount(viewer) == 0 || !firstMarked(viewer, &entry)) return;
        std::snprintf(question, sizeof question, "Duplicate %s.  Input duplication's name.", entry.name);
        if (!prompt(viewer, question, answer)) return;
        upperCaseName(answer);
        static_cast<void>(duplicateCommand(ref.get(), bar, answer));
        return;
    case 'R':
        if (markedEntryCount(viewer) == 0 || !firstMarked(viewer, &entry)) return;
        std::snprintf(question, sizeof question, "Rename  %s.  Input new name.", entry.name);
        if (!prompt(viewer, question, answer)) return;
        renameCommand(ref.get(), bar, answer);
        return;
    case 'D':
        if (markedEntryCount(viewer) == 0) return;
        if (wm::confirm("Delete", DeleteBoxWidth, DeleteBoxHeight, "    Delete dir&file(s). OK?    ") != 0) return;
        if (ref.get()) deleteCommand(viewer, bar);
        return;
    case 'A': attribCommand(viewer); return;
    case 'V': reverseMarks(viewer); return;
    default: return;
    }
}

int makeDirectories(Window* viewer, Window* bar, const char* answer) {
    files::forgetWriteProtect();
    win::input().key = NoKey;
    clearBarRow(bar);
    int made = 0;
    for (const char* p = answer; *p;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        char name[files::PathBytes];
        const size_t n = static_cast<size_t>(end - p) < sizeof name - 1 ? static_cast<size_t>(end - p) : sizeof name - 1;
        std::memcpy(name, p, n);
        name[n] = '\0';
        p = end;
        if (escapeBetweenEntries()) break;
        writeProgress(bar, "  Make directory  %-13s", name);
        if (files::makeDirectory(name).ok()) ++made;
    }
    if (made > 0) refreshAllViewers();
    tellFailure(made == 0, "Unable to make directorys.");
    return made;
}

files::EngineResult runEngine(Window* viewer, Window* bar, const char* answer, bool move) {
    char directory[files::PathBytes];
    files::forgetWriteProtect();
    if (!pathOf(viewer, directory, sizeof directory)) return files::EngineResult::Failed;
    RowView row{viewer, bar, {}};
    std::vector<std::string> paths;
    std::vector<dos::HostId> listed;
    FileEntry e;
    for (uint32_t k = 1, n = entryCount(viewer); k <= n; ++k) {
        if (!isMarked(viewer, k) || !copyEntry(viewer, k, &e)) continue;
        char path[files::PathBytes];
        std::snprintf(path, sizeof path, "%s", directory);
        files::addSeparator(path, sizeof path);
        if (std::strlen(path) + std::strlen(e.name) + 1 > sizeof path) continue;
        std::strcat(path, e.name);
        paths.emplace_back(path);
        listed.push_back(e.host);
        row.numbers.push_back(k);
    }
    std::vector<const char*> pointers;
    for (const std::string& p : paths) pointers.push_back(p.c_str());
    files::Selection selection{directory, pointers.data(), pointers.size(), listed.data()};
    const files::EngineView view = engineView(&row);
    return move ? files::moveMarkedEntries(selection, answer, view) : files::copyMarkedEntries(selection, answer, view);
}

files::EngineResult copyCommand(Window* viewer, Window* bar, const char* answer, bool move) {
    if (markedEntryCount(viewer) == 0) return files::EngineResult::Done;
    const files::EngineResult result = runEngine(viewer, bar, answer, move);
    tellFailure(result == files::EngineResult::Failed, move ? "Unable to move files." : "Unable to copy files.");
    return result;
}

int32_t dropQuestionWidth(const char* destination, const char* name) {
    const int32_t path = static_cast<int32_t>(std::strlen(destination)) + 9;
    if (!name) return win::CellWidth * (path > 24 ? path : 24);
    const int32_t file = static_cast<int32_t>(std::strlen(name)) + 17;
    return win::CellWidth * (path > file ? path : file);
}

int dropEntries(Window* source, uint32_t k, const char* destination, uint16_t buttons) {
    FileEntry dragged;
    if (!source || !destination || !copyEntry(source, k, &dragged)) return 0;
    const bool move = (buttons & mouse::ButtonRight) != 0;
    char shown[files::PathBytes];
    std::snprintf(shown, sizeof shown, "%s", destination);
    files::displayForm(shown);
    char question[2 * files::PathBytes + 40];
    int32_t width;
    const bool marked = isMarked(source, k);
    if (marked) {
        std::snprintf(question, sizeof question, move ? "Move selected files to\n  %s?" : "Copy selected files to\n  %s?",
                      shown);
        width = dropQuestionWidth(shown, nullptr);
    } else {
        std::snprintf(question, sizeof question, move ? "Move file  %s  to\n  %s?" : "Copy file  %s  to\n  %s?",
                      dragged.name, shown);
        width = dropQuestionWidth(shown, dragged.name);
    }
    const win::WindowRef ref(source);
    if (wm::confirm(move ? "Move" : "Copy", width, DropQuestionHeight, question) != 0 || !ref.get()) return 0;
    // A dragged entry that is not marked is taken alone: its mark bit only, not counted, not in the marked list.
    if (ViewerState* held = marked ? nullptr : stateOf(source); held && entryAt(*held, k))
        held->marks[held->order[k - 1]] |= EntryMarked;
    // Whatever was left out is said, as the File menu's Copy and Move say it.
    const ViewerState* s = stateOf(source);
    tellFailure(runEngine(source, s ? s->menuBar : nullptr, shown, move) == files::EngineResult::Failed,
                move ? "Unable to move files." : "Unable to copy files.");
    return 0;
}

files::EngineResult duplicateCommand(Window* viewer, Window* bar, const char* answer) {
    files::forgetWriteProtect();
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[files::CopyBufferBytes]);
    if (!buffer) {
        wm::showAlert("Unable to allocate memory.");
        return files::EngineResult::Failed;
    }
    FileEntry entry;
    char directory[files::PathBytes];
    if (!firstMarked(viewer, &entry) || !pathOf(viewer, directory, sizeof directory))
        return files::EngineResult::Failed;
    clearBarRow(bar);
    writeProgress(bar, "  Duplicate  %-13s  to  %-13s", entry.name, answer);
    const bool directoryEntry = (entry.attributes & dos::AttrDirectory) != 0;
    if (staleEntry(entry, directoryEntry ? "Unable to duplicate directory." : "Unable to duplicate file.")) {
        unmarkViewer(viewer);
        return files::EngineResult::Failed;
    }
    files::EngineResult result = files::EngineResult::Done;
    if (directoryEntry) {
        char target[files::PathBytes];
        std::snprintf(target, sizeof target, "%s", directory);
        files::addSeparator(target, sizeof target);
        if (files::makeDirectory(answer).ok() && std::strlen(target) + std::strlen(answer) < sizeof target &&
            files::enterDirectory(entry.name).ok()) {
            std::strcat(target, answer);
            win::input().key = NoKey;
            // Into itself it would never end: the inside test of the engine applies here too.
            result = files::destinationInside(target) ? files::EngineResult::Failed
                                                      : files::copyTree(target, buffer.get(), files::CopyBufferBytes);
            files::changeDirectory(directory);
        }
    } else if (files::sameFile(entry.name, answer)) {
        result = files::EngineResult::Failed;  // another name of the same file: nothing to write
    } else {
        files::CopyAs as;
        as.listed = &entry.host;
        switch (files::copyFile(entry.name, answer, buffer.get(), files::CopyBufferBytes, files::CopyFlush::Always,
                                files::CopyOnto::Anything, as)) {
        case files::CopyResult::Done: break;
        case files::CopyResult::Abandoned: result = files::EngineResult::Abandoned; break;
        case files::CopyResult::Failed:
        case files::CopyResult::NotListed: result = files::EngineResult::Failed; break;
        }
    }
    tellFailure(result == files::EngineResult::Failed,
                directoryEntry ? "Unable to duplicate directory." : "Unable to duplicate file.");
    buffer.reset();
    unmarkViewer(viewer);
    refreshAllViewers();
    return result;
}

int renameCommand(Window* viewer, Window* bar, const char* typed) {
    files::forgetWriteProtect();
    FileEntry entry;
    if (!firstMarked(viewer, &entry)) return -1;
    unmarkViewer(viewer);
    char answer[AnswerBytes];
    std::snprintf(answer, sizeof answer, "%s", typed);
    upperCaseName(answer);
    clearBarRow(bar);
    writeProgress(bar, "  Rename  %-13s  to  %-13s", entry.name, answer);
    if (staleEntry(entry, "Unable to rename file.")) return -1;
    if (files::renameFile(entry.name, answer).ok()) {
        refreshAllViewers();
        return 0;
    }
    tellFailure(true, "Unable to rename file.");
    return -1;
}

int deleteCommand(Window* viewer, Window* bar) {
    char directory[files::PathBytes];
    files::forgetWriteProtect();
    if (!pathOf(viewer, directory, sizeof directory)) return 0;
    // On a write-protected disk nothing could go: the box says so and the marks stay.
    if (files::checkWritable(directory).failed()) {
        tellFailure(false, nullptr);
        return 0;
    }
    clearBarRow(bar);
    win::input().key = NoKey;
    int deleted = 0;
    char firstLeft[files::PathBytes] = {};
    FileEntry e;
    for (uint32_t k = 1, n = entryCount(viewer); k <= n; ++k) {
        if (escapeBetweenEntries()) break;
        if (!isMarked(viewer, k) || !copyEntry(viewer, k, &e)) continue;
        writeProgress(bar, "  Delete  %-13s", e.name);
        // An entry whose name now reaches another file than the one listed is left alone.
        if (files::deleteEntry(directory, e.name, e.attributes, &e.host) != files::EngineResult::Done) {
            if (!firstLeft[0]) std::snprintf(firstLeft, sizeof firstLeft, "%s", e.name);
            continue;
        }
        ++deleted;
        drawEntry(viewer, k, files::EntryLook::Deleted);
    }
    refreshAllViewers();
    // What stays is said, naming the first entry that did.
    char text[files::PathBytes + 24];
    std::snprintf(text, sizeof text, "Unable to delete %s.", firstLeft);
    tellFailure(firstLeft[0] != '\0', text);
    return deleted;
}

void attribCommand(Window* viewer) {
    FileEntry e;
    uint32_t k = markedEntryCount(viewer) == 0 ? cursorNumber(viewer) : firstMarked(viewer, &e);
    if (k == 0 || !copyEntry(viewer, k, &e)) return;
    if (staleEntry(e)) return;
    FileEntry info = e;
    const win::WindowRef ref(viewer);
    files::forgetWriteProtect();
    const int shown = fileInformationDialog(info);
    tellFailure(false, nullptr);  // the dialog itself reports no failure
    if (shown != 0 || !ref.get()) return;
    if (staleEntry(e)) return;  // changed while the dialog was open: nothing was written
    if (FileEntry* listed = listEntry(viewer, k)) {
        listed->attributes = info.attributes;
        listed->time = info.time;
        listed->date = info.date;
    }
}

void reverseMarks(Window* viewer) {
    ViewerState* s = stateOf(viewer);
    if (!s) return;
    for (uint32_t k = 1; k <= s->entryCount; ++k) {
        // As the space bar on the entry.
        if (entryMarked(*s, k)) unmarkEntry(*s, k);
        else markEntry(*s, k);
        updateStatus(*s);
    }
}

}  // namespace kob::viewer
