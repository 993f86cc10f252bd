// The built-in commands of the command window and the listing of "dir", which CTRL+S pauses and CTRL+C
// stops.
#include "cmd/builtins.h"

#include <cstdio>
#include <cstring>

#include "cmd/commandwindow.h"
#include "core/runcommand.h"
#include "files/doslayer.h"
#include "platform/dos/attr.h"
#include "platform/dos/names.h"
#include "window/input.h"
#include "window/services.h"

namespace kob::cmd {

using win::Window;

namespace {

constexpr size_t NameField = 12;
constexpr size_t BaseField = 8;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void storeDirectory(CommandState* s, const char* directory) {
    if (directory) std::snprintf(s->directory, DirectoryBytes, "%s", directory);
}

// "change directory", else "current directory": where the window is afterwards.
void enter(CommandState* s, const char* target) {
    const char* reached = files::changeDirectory(target);
    storeDirectory(s, reached ? reached : files::currentDirectory());
}

enum class ListKey { Go, Stop };

// The keyboard check between the lines of a listing: the other tasks run, then a waiting CTRL+S pauses
// and a C (with CTRL, or any C after a pause) stops. Other keys stay waiting for the command line.
ListKey checkKeyboard() {
    for (int i = 0; i < ListingYields; ++i) tasks::yield();
    KeyWord key = kbd::readKey(kbd::ReadMode::Peek);
    bool ctrl = (kbd::shiftState() & ShiftCtrl) != 0;
    bool paused = false;
    if (key != NoKey && scanOf(key) == ScanS && ctrl) {
        while (kbd::readKey(kbd::ReadMode::Peek) != NoKey) kbd::takeKey();
        do {
            key = kbd::readKey(kbd::ReadMode::Word);
        } while (key == NoKey);
        paused = true;
    }
    if (key != NoKey && scanOf(key) == ScanC && (ctrl || paused)) return ListKey::Stop;
    return ListKey::Go;
}

}  // namespace

std::string listingLine(const dos::FindData& e) {
    char name[NameField + 1];
    const char* dot = std::strchr(e.name, '.');
    if (!dot || dot == e.name) {
        std::snprintf(name, sizeof name, "%-12.12s", e.name);
    } else {
        char base[BaseField + 1];
        const size_t baseLength = std::min(static_cast<size_t>(dot - e.name), BaseField);
        std::snprintf(base, sizeof base, "%.*s", static_cast<int>(baseLength), e.name);
        char joined[NameField + 8];
        std::snprintf(joined, sizeof joined, "%-8s%s", base, dot);
        std::snprintf(name, sizeof name, "%-12.12s", joined);
    }
    char size[16];
    if (e.attribute & dos::AttrDirectory) std::snprintf(size, sizeof size, " <DIR>    ");
    else if (e.attribute & dos::AttrVolume) std::snprintf(size, sizeof size, " <LABEL>  ");
    else std::snprintf(size, sizeof size, " %9ld", static_cast<long>(e.size));
    char when[32];
    std::snprintf(when, sizeof when, " %02d-%02d-%02d  %02d:%02d:%02d", (e.date >> 9) + 80, (e.date >> 5) & 0x0F,
                  e.date & 0x1F, e.time >> 11, (e.time >> 5) & 0x3F, (e.time & 0x1F) * 2);
    return std::string(name) + size + when + "\n";
}

void list(Window* w, const char* argument) {
    CommandState* s = commandState(w);
    if (!s) return;
    if (!files::changeDirectory(s->directory)) storeDirectory(s, files::currentDirectory());
    char pattern[files::PathBytes];
    std::snprintf(pattern, sizeof pattern, "%s", argument && *argument ? argument : s->directory);

    dos::FindData entry{};
    bool found = files::findFirst(pattern, dos::AttrAll, &entry).ok();
    // A name without wildcards that finds nothing or a directory is a directory to list; a pattern with
    // them is listed as it is, even when its first match is "." ("dir *.*" in a subdirectory would
    // otherwise be taken for a directory and report nothing found).
    if (!dos::hasWildcards(pattern) && (!found || (entry.attribute & dos::AttrDirectory))) {
        if (found) files::findClose(&entry);
        files::addSeparator(pattern, sizeof pattern);
        std::strncat(pattern, "*.*", sizeof pattern - std::strlen(pattern) - 1);
        found = files::findFirst(pattern, dos::AttrAll, &entry).ok();
    }
    int count = 0;
    const win::WindowRef window(w);
    while (found) {
        if (checkKeyboard() == ListKey::Stop) {
            files::findClose(&entry);
            return;
        }
        // The listing may have lost its window to another task meanwhile.
        if (!window.get()) {
            files::findClose(&entry);
            return;
        }
        ++count;
        output(w, listingLine(entry).c_str());
        found = files::findNext(&entry).ok();
    }
    if (count == 0) {
        output(w, NotFound);
    } else {
        char closing[48];
        std::snprintf(closing, sizeof closing, CountFormat, count);
        output(w, closing);
    }
}

void execute(Window* w) {
    CommandState* s = commandState(w);
    if (!s) return;
    const char* line = s->input;
    while (isBlank(*line)) ++line;
    if (!*line) return;
    const char* end = line;
    while (*end && !isBlank(*end)) ++end;
    const std::string word(line, static_cast<size_t>(end - line));
    const char* argument = end;
    while (isBlank(*argument)) ++argument;

    if (word == "dir") {
        list(w, argument);
    } else if (word == "cls") {
        clear(w);
    } else if (word == "cd" && *argument) {
        enter(s, argument);
    } else if (word == "cd") {
        char shown[DirectoryBytes + 1];
        std::snprintf(shown, sizeof shown, "%s", s->directory);
        files::displayForm(shown);
        output(w, shown);
        output(w, "\n");
    } else if (std::strlen(line) == 2 && line[1] == ':') {
        enter(s, line);
    } else {
        // The line is copied: the run may repaint this window, or end it.
        char command[core::CommandBytes];
        std::snprintf(command, sizeof command, "%s", line);
        core::runCommand(command);
    }
}

}  // namespace kob::cmd
