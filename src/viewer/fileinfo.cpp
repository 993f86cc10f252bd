// The file information and attributes dialog: its parts, painting, the change boxes and fields, the keys
// that write or cancel, and the conversion of the date and time texts.
#include "viewer/fileinfo.h"

#include <cstdio>
#include <cstring>

#include "files/doslayer.h"
#include "window/frame.h"
#include "window/input.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/textout.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/lineedit.h"
#include "wm/styles.h"
#include "wm/wait.h"

namespace kob::viewer {

using win::Control;
using win::Msg;
using win::Window;
using win::WindowFlag;
using win::WindowType;

namespace {

constexpr KeyWord ReturnKey = 0x1C0D;
constexpr KeyWord EscKey = 0x001B;
constexpr KeyWord TabKey = 0x0F09;
constexpr int BoxCount = 4;
// The changeable attribute bits, one a box; the directory bit is never written.
constexpr uint8_t BoxBits[BoxCount] = {AttrReadOnly, AttrHidden, AttrSystem, AttrArchive};

struct Part {
    int32_t x, y, width, height;
};
// The "now" boxes, the "now" date and time, the "change" boxes, the "change" fields, OK and CANCEL. The
// date and time boxes hold a three-digit year's date; the time boxes match them so the columns line up.
constexpr int32_t StampWidth = StampCells * win::CellWidth;
constexpr Part NowBoxes[BoxCount] = {{136, 84, 16, 12}, {136, 100, 16, 12}, {136, 116, 16, 12}, {136, 132, 16, 12}};
constexpr Part NowDate = {104, 160, StampWidth, 16};
constexpr Part NowTime = {104, 192, StampWidth, 16};
constexpr Part ChangeBoxes[BoxCount] = {{216, 84, 16, 12}, {216, 100, 16, 12}, {216, 116, 16, 12},
                                        {216, 132, 16, 12}};
constexpr Part ChangeDate = {184, 160, StampWidth, 16};
constexpr Part ChangeTime = {184, 192, StampWidth, 16};
static_assert(NowDate.x + NowDate.width < ChangeDate.x && ChangeDate.x + ChangeDate.width <= InfoWidth,
              "the date and time boxes stay apart and inside the dialog");
constexpr int32_t OkX = 48, CancelX = 144, ButtonY = 224;

struct Label {
    int column, row;
    const char* text;
};
constexpr Label Labels[] = {{2, 1, "file"},      {16, 3, "now"},    {24, 3, "change"}, {3, 4, "attribute"},
                            {4, 5, "read only"}, {4, 6, "hidden"},  {4, 7, "system"},  {4, 8, "archive"},
                            {3, 10, "date"},     {3, 12, "time"}};
constexpr int NameColumn = 8, NameRow = 1, StampColumn = 13, DateRow = 10, TimeRow = 12;

struct InfoState {
    static constexpr WindowType Type = WindowType::FileInfoDialog;
    FileEntry* entry = nullptr;  // the viewer's record
    FileEntry working;
    char nowDate[StampTextBytes] = {}, nowTime[StampTextBytes] = {};
    char changeDate[StampTextBytes] = {}, changeTime[StampTextBytes] = {};
    Window* boxes[BoxCount] = {};
    Window* dateField = nullptr;
    Window* timeField = nullptr;
    Control* parts[16] = {};  // the dialog's own controls over every part, for the edges
    int partCount = 0;
};

InfoState* infoOf(Window* w) {
    if (!w) return nullptr;
    if (InfoState* s = win::stateOf<InfoState>(w)) return s;
    return win::stateOf<InfoState>(w->parent);
}

Control* innerOf(Window* w) { return win::findControlByIndex(w, 1, 1); }

// Reads one decimal part: leading blanks, then digits up to the first other character.
int partValue(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    int value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The three parts of a text, each ended by the separator.
void threeParts(const char* text, char separator, int parts[3]) {
    const size_t length = std::strlen(text);
    size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        parts[k] = 0;
        if (start > length) continue;
        size_t end = start;
        while (end < length && text[end] != separator) ++end;
        parts[k] = partValue(text + start, end - start);
        start = end + 1;
    }
}

// A "change" box: its bit, flipped by a click or the space bar.
win::Reply changeBoxHandler(Window* box, const win::Message& message) {
    InfoState* s = infoOf(box);
    if (!s) return win::Reply::None;
    int k = 0;
    while (k < BoxCount && s->boxes[k] != box) ++k;
    if (k == BoxCount) return win::Reply::None;
    const Msg code = message.code;
    Control* inner = innerOf(box);
    const bool set = (s->working.attributes & BoxBits[k]) != 0;
    switch (code) {
    case Msg::Paint:
        wm::drawStyle(inner, wm::StyleButtonRaised, wm::DefaultColour);
        if (set) wm::drawStyle(inner, wm::StyleButtonCheck, wm::DefaultColour);
        return win::Reply::None;
    case Msg::Pointer:
    case Msg::Key: {
        const bool pressed = code == Msg::Pointer ? (message.buttons & mouse::ButtonLeft) != 0
                                                  : message.key != NoKey && scanOf(message.key) == ScanSpace &&
                                                        box->parent->focus == box;
        if (code == Msg::Pointer && pressed) box->parent->focus = box;
        if (!pressed) return win::Reply::None;
        win::Paint paint(box);
        wm::drawStyle(inner, wm::StyleButtonPressed, wm::DefaultColour);
        wm::waitUntilIdle();
        s->working.attributes ^= BoxBits[k];
        paint.retarget(box);
        wm::drawStyle(inner, set ? wm::StyleButtonEraseCheck : wm::StyleButtonCheck, wm::DefaultColour);
        wm::drawStyle(inner, wm::StyleButtonRaised, wm::DefaultColour);
        return win::Reply::None;
    }
    default: return code == Msg::Pointer ? win::Reply::None : win::send(box->parent, message);
    }
}

// A "change" field: its text, edited in place; how the editor ended goes on to the dialog as a key.
win::Reply fieldHandler(Window* field, const win::Message& message) {
    InfoState* s = infoOf(field);
    if (!s) return win::Reply::None;
    char* text = field == s->dateField ? s->changeDate : s->changeTime;
    const Msg code = message.code;
    Control* inner = innerOf(field);
    switch (code) {
    case Msg::Paint:
        wm::drawStyle(inner, wm::StyleButtonRaised, wm::DefaultColour);
        win::setTextColour(win::Colour::Text);
        win::writeText(0, 0, text);
        return win::Reply::None;
    case Msg::Pointer:
        if (!(message.buttons & mouse::ButtonLeft)) return win::Reply::None;
        field->parent->focus = field;
        [[fallthrough]];
    case Msg::Key: {
        win::Paint paint(field);
        wm::drawStyle(inner, wm::StyleButtonPressed, wm::DefaultColour);
        win::setTextColour(win::Colour::Text);
        win::setTextCursor(0, 0);
        int cursor = 0;
        const int result = wm::editLine(text, StampFieldWidth + 2, true, cursor);
        paint.retarget(field);
        wm::drawStyle(inner, wm::StyleButtonRaised, wm::DefaultColour);
        if (code == Msg::Pointer) return win::Reply::None;
        switch (result) {
        case wm::LineAccepted: win::redispatchKey(ReturnKey, message.shift); break;
        case wm::LineEscape: win::redispatchKey(EscKey, message.shift); break;
        case wm::LinePrevious: win::redispatchKey(TabKey, static_cast<uint8_t>(message.shift | ShiftShift)); break;
        case wm::LineNext: win::redispatchKey(TabKey, message.shift & static_cast<uint8_t>(~ShiftShift)); break;
        default: return win::Reply::None;
        }
        return win::Reply::None;
    }
    default: return win::Reply::None;
    }
}

void paintDialog(Window* d, InfoState* s) {
    win::setTextColour(win::Colour::Text);
    for (const Label& l : Labels) win::writeText(l.column, l.row, l.text);
    win::writeText(NameColumn, NameRow, s->entry->name);
    win::writeText(StampColumn, DateRow, s->nowDate);
    win::writeText(StampColumn, TimeRow, s->nowTime);
    const int edge = win::paletteOf(win::Colour::Text);
    for (int i = 0; i < s->partCount; ++i) wm::drawStyle(s->parts[i], wm::StyleButtonEdge, edge);
    for (int k = 0; k < BoxCount; ++k)
        if (s->entry->attributes & BoxBits[k]) wm::drawStyle(s->parts[k], wm::StyleButtonCheck, edge);
    wm::dialogHandler(d, win::plain(Msg::Paint));
}

void closeWithoutWriting(Window* d) {
    win::setFlags(d, WindowFlag::Hidden);
    win::destroyWindow(d);
    const win::Paint paint(win::screenRecord());
    win::fullRepaint(win::desktop());
}

win::Reply infoHandler(Window* d, const win::Message& message) {
    InfoState* s = win::stateOf<InfoState>(d);
    if (!s) return wm::dialogHandler(d, message);
    switch (message.code) {
    case Msg::Paint: paintDialog(d, s); return win::Reply::None;
    case Msg::SystemMenu:
    case Msg::Close: closeWithoutWriting(d); return win::Reply::None;
    case Msg::Key: {
        if (message.key == NoKey) return win::Reply::None;
        const uint8_t scan = scanOf(message.key);
        if (scan == ScanEsc) {
            closeWithoutWriting(d);
            return win::Reply::Cancel;
        }
        if (scan == ScanReturn && !(d->focus && d->focus->type == WindowType::CancelButton)) {
            // Only what the user changed reaches the file: writing the same attributes would add a
            // record to the host file, and the same date and time would cut its seconds to even ones.
            // And only the file the entry was listed as: the name may reach another one by now.
            const bool listed = files::stillListed(s->entry->name, s->entry->host);
            if (listed && s->working.attributes != s->entry->attributes && setEntryAttributes(s->working).ok())
                *s->entry = s->working;
            const bool stampChanged = dateWord(s->changeDate) != s->entry->date ||
                                      timeWord(s->changeTime) != s->entry->time;
            if (listed && stampChanged && setEntryDateTime(s->working, s->changeDate, s->changeTime).ok()) {
                s->entry->date = s->working.date;
                s->entry->time = s->working.time;
            }
        }
        return wm::dialogHandler(d, message);
    }
    default: return wm::dialogHandler(d, message);
    }
}

Window* makeChild(Window* d, const Part& p, win::WindowProc handler) {
    Window* w = win::createWindow(d, {.x = p.x, .y = p.y, .width = p.width, .height = p.height,
                                      .backColour = win::paletteOf(win::Colour::Face)});
    if (!w) return nullptr;
    win::setHandler(w, handler);
    if (!win::createControl(w, 0, 0, p.width, p.height)) {
        win::destroyWindow(w);
        return nullptr;
    }
    return w;
}

bool addPart(Window* d, InfoState& s, const Part& p) {
    Control* c = win::createControl(d, p.x, p.y, p.width, p.height);
    if (!c) return false;
    s.parts[s.partCount++] = c;
    return true;
}

// The parts in the order of the dialog's table; the focus ring walks the children from the newest, so
// the eight controls are made last to first.
bool makeParts(Window* d, InfoState& s) {
    for (const Part& p : NowBoxes)
        if (!addPart(d, s, p)) return false;
    if (!addPart(d, s, NowDate) || !addPart(d, s, NowTime)) return false;
    for (const Part& p : ChangeBoxes)
        if (!addPart(d, s, p)) return false;
    if (!addPart(d, s, ChangeDate) || !addPart(d, s, ChangeTime)) return false;
    if (!wm::createButton(d, CancelX, ButtonY, WindowType::CancelButton)) return false;
    if (!wm::createButton(d, OkX, ButtonY, WindowType::OkButton)) return false;
    if (!(s.timeField = makeChild(d, ChangeTime, fieldHandler))) return false;
    if (!(s.dateField = makeChild(d, ChangeDate, fieldHandler))) return false;
    for (int k = BoxCount - 1; k >= 0; --k)
        if (!(s.boxes[k] = makeChild(d, ChangeBoxes[k], changeBoxHandler))) return false;
    return true;
}

}  // namespace

void dateText(uint16_t date, char* out, size_t size) {
    std::snprintf(out, size, "%02d-%02d-%02d", (date >> 9) + 80, (date >> 5) & 0x0F, date & 0x1F);
}

void timeText(uint16_t time, char* out, size_t size) {
    std::snprintf(out, size, "%02d:%02d:%02d", time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

uint16_t dateWord(const char* text) {
    int p[3];
    threeParts(text, '-', p);
    return static_cast<uint16_t>(((p[0] - 80) << 9) | (p[1] << 5) | p[2]);
}

uint16_t timeWord(const char* text) {
    int p[3];
    threeParts(text, ':', p);
    return static_cast<uint16_t>((p[0] << 11) | (p[1] << 5) | (p[2] / 2));
}

files::Status setEntryAttributes(const FileEntry& entry) {
    return files::setAttributes(entry.name, static_cast<uint8_t>(entry.attributes & ~AttrDirectory));
}

files::Status setEntryDateTime(FileEntry& entry, const char* date, const char* time) {
    entry.date = dateWord(date);
    entry.time = timeWord(time);
    const files::Result<int> opened = files::openFile(entry.name, files::FileMode::ReadExclusive);
    if (opened.failed()) return opened.status();
    const files::Status result = files::setHandleDateTime(opened.value(), entry.date, entry.time);
    files::closeFile(opened.value());
    return result;
}

int fileInformationDialog(FileEntry& entry) {
    InfoState s;
    s.entry = &entry;
    s.working = entry;
    dateText(entry.date, s.nowDate, sizeof s.nowDate);
    timeText(entry.time, s.nowTime, sizeof s.nowTime);
    std::memcpy(s.changeDate, s.nowDate, sizeof s.changeDate);
    std::memcpy(s.changeTime, s.nowTime, sizeof s.changeTime);

    const uint8_t savedAttribute = win::textAttribute();
    Window* d = win::createWindow(win::desktop(), {.width = InfoWidth, .height = InfoHeight,
                                                   .foreColour = win::paletteOf(win::Colour::Text),
                                                   .backColour = win::paletteOf(win::Colour::Face),
                                                   .grid = win::GridCells, .flags = WindowFlag::Decorated,
                                                   .frameStyle = win::FrameStyle::ThinFrame});
    if (!d) return -1;
    d->type = d->client->type = WindowType::FileInfoDialog;
    win::setState(d, &s);
    win::setHandler(d, infoHandler);
    // Centred, then on whole text cells so its texts sit on its own graphics.
    wm::centreOnScreen(d);
    win::alignToGrid(d->grid, d->x, d->y, d->width, d->height);
    const win::Point o = win::absoluteOrigin(d);
    win::frameOperation(d, win::FrameCompute, o.x, o.y);
    if (!makeParts(d, s)) {
        win::setFlags(d, WindowFlag::Hidden);
        win::destroyWindow(d);
        return -1;
    }
    d->focus = s.boxes[0];
    win::setFlags(d, WindowFlag::Modal);
    wm::modalLoop(d);
    win::restoreTextAttribute(savedAttribute);
    return 0;
}

}  // namespace kob::viewer
