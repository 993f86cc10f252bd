// Stand-ins for the built-in applications: each opens a plain window of its type (at the record's place
// or a default one), loads the record's common part, closes on message 90 and logs what it was asked.
// Used by the table, desktop-file and desktop tests and by the fuzz targets.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/apps.h"
#include "core/desktopfile.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::testing {

struct OpenCall {
    int type;
    bool withRecord;
    int argc;
    std::string firstArgument;
};

inline std::vector<OpenCall>& openLog() {
    static std::vector<OpenCall> log;
    return log;
}

inline uint16_t closesOnRequest(win::Window* w, win::Msg code) {
    if (code == win::Msg::Close) win::destroyWindow(w);
    return 0;
}

// The viewer's record continues after the common part; the double keeps one marker word there.
constexpr size_t ViewerMarkerOffset = core::CommonPartBytes;

inline void viewerRecordDouble(win::Window* w, uint8_t* record, int direction) {
    core::commonPart(w, record, direction);
    if (direction == core::RecordSave) core::putWord(record + ViewerMarkerOffset, static_cast<uint16_t>(w->selection));
    else w->selection = core::getWord(record + ViewerMarkerOffset);
}

inline bool g_refuseOpen = false;  // every double fails while set

template <int Type, int X, int Y, int W, int H>
int openDouble(uint8_t* record, int argc, char** argv) {
    openLog().push_back({Type, record != nullptr, argc, argc > 0 && argv && argv[0] ? argv[0] : ""});
    if (g_refuseOpen) return -1;
    win::Window* w = nullptr;
    if (record) {
        w = win::createWindow(win::desktop(), core::getSigned(record + core::RecordX),
                              core::getSigned(record + core::RecordY), core::getSigned(record + core::RecordWidth),
                              core::getSigned(record + core::RecordHeight), 0, 15, 1, 0,
                              core::getWord(record + core::RecordFlags));
    } else {
        w = win::createWindow(win::desktop(), X, Y, W, H, 0, 15, 1, 0, 0);
    }
    if (!w) return -1;
    w->type = Type;
    win::setHandler(w, closesOnRequest);
    if (record) {
        const core::Application* app = core::applicationByType(Type);
        if (app && app->record) app->record(w, record, core::RecordLoad);
    }
    return 0;
}

// Registers doubles for the viewer, the memory window and the clock (the others stay unregistered).
inline void registerDoubles() {
    core::resetApplicationTable();
    core::registerApplication("fw", openDouble<core::ViewerWindowType, 40, 40, 320, 200>, viewerRecordDouble);
    core::registerApplication("memory", openDouble<core::MemoryWindowType, 472, 80, 160, 16>, nullptr);
    core::registerApplication("dclock", openDouble<core::ClockWindowType, 536, 32, 96, 16>, nullptr);
    openLog().clear();
    g_refuseOpen = false;
}

// Sends Close to every application window, front to back, so each releases its own state (the shut-down
// frees only the windows). Drawing is off meanwhile: the window system goes down right after.
inline void closeApplicationWindows() {
    if (!win::desktop()) return;
    win::flagOperation(win::screenRecord(), win::Hidden, '$');
    std::vector<uint16_t> ids;
    for (win::Window* w = win::frontChild(win::desktop()); w && !win::isClientRecord(w); w = w->next)
        if (w->type > 0) ids.push_back(w->id);
    for (uint16_t id : ids)
        if (win::Window* w = win::findChildById(win::desktop(), id, 0)) {
            win::setTarget(w, win::TargetMode::Client);
            win::send(w, win::Msg::Close);
        }
}

}  // namespace kob::testing
