// The viewer's desktop record: saving and loading it, and filling one from a viewer for a copy.
#include <algorithm>
#include <cstring>

#include "core/desktopfile.h"
#include "viewer/layout.h"
#include "viewer/viewer.h"

namespace kob::viewer {

namespace {

constexpr int32_t DuplicateStep = 32;

void putPathAndMasks(const ViewerState& s, uint8_t* record) {
    std::memset(record + RecordPath, 0, PathBytes);
    std::memcpy(record + RecordPath, s.path, std::min(std::strlen(s.path), PathBytes - 1));
    for (int m = 0; m < MaxMasks; ++m) {
        std::memset(record + RecordMasks + m * MaskBytes, 0, MaskBytes);
        std::memcpy(record + RecordMasks + m * MaskBytes, s.masks[m], std::min(std::strlen(s.masks[m]), MaskBytes - 1));
    }
}

void putSettings(const ViewerState& s, uint8_t* record) {
    core::putWord(record + RecordSortKey, static_cast<uint16_t>(s.sortKey));
    core::putWord(record + RecordMaskChoice, s.maskChoice);
    core::putWord(record + RecordViewStyle, static_cast<uint16_t>(s.viewStyle));
    core::putWord(record + RecordMaskCount, s.maskCount);
}

}  // namespace

void recordOperation(win::Window* w, uint8_t* record, int direction) {
    ViewerState* s = isViewer(w) ? stateOf(w) : nullptr;
    if (!s || !record) return;
    if (direction == core::RecordSave) {
        core::commonPart(w, record, core::RecordSave);
        putPathAndMasks(*s, record);
        // The record's word cannot number entries past 65,535; such a cursor comes back as the first.
        const uint32_t number = s->cursor;
        core::putWord(record + RecordCursor, static_cast<uint16_t>(number <= UINT16_MAX ? number : 0));
        core::putClamped(record + RecordScrollX, s->fileList ? s->fileList->scrollX : 0);
        core::putClamped(record + RecordScrollY, s->fileList ? s->fileList->scrollY : 0);
        putSettings(*s, record);
        return;
    }
    core::commonPart(w, record, direction);
    s->sortKey = static_cast<SortKey>(core::getWord(record + RecordSortKey));
    s->maskChoice = core::getWord(record + RecordMaskChoice);
    s->viewStyle = static_cast<ViewStyle>(core::getWord(record + RecordViewStyle));
    if (s->viewStyle > ViewStyle::Standard) s->viewStyle = ViewStyle::HorizSimple;
    s->maskCount = std::min<uint16_t>(core::getWord(record + RecordMaskCount), MaxMasks);
    std::memcpy(s->path, record + RecordPath, PathBytes);
    s->path[PathBytes - 1] = '\0';
    for (int m = 0; m < MaxMasks; ++m) {
        std::memcpy(s->masks[m], record + RecordMasks + m * MaskBytes, MaskBytes);
        s->masks[m][MaskBytes - 1] = '\0';
    }
}

void fillRecordFromViewer(win::Window* v, uint8_t* record) {
    ViewerState* s = isViewer(v) ? stateOf(v) : nullptr;
    if (!s || !record) return;
    std::memset(record, 0, ViewerRecordBytes);
    core::putWord(record + core::RecordType, static_cast<uint16_t>(v->type));
    core::putWord(record + core::RecordFlags, win::bitsOf(v->flags));
    int32_t x = v->x + DuplicateStep, y = v->y + DuplicateStep;
    if (v->has(win::WindowFlag::Minimised)) y = v->y;
    else if (v->has(win::WindowFlag::Maximised)) x = v->x, y = v->y;
    core::putClamped(record + core::RecordX, x);
    core::putClamped(record + core::RecordY, y);
    core::putClamped(record + core::RecordWidth, v->width);
    core::putClamped(record + core::RecordHeight, v->height);
    core::putClamped(record + core::RecordRestoreX, v->restoreX + DuplicateStep);
    core::putClamped(record + core::RecordRestoreY, v->restoreY);
    core::putClamped(record + core::RecordRestoreWidth, v->restoreWidth);
    core::putClamped(record + core::RecordRestoreHeight, v->restoreHeight);
    putPathAndMasks(*s, record);
    core::putWord(record + RecordCursor, 1);
    putSettings(*s, record);
}

}  // namespace kob::viewer
