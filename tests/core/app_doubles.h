// Stand-ins for the built-in applications: each opens a plain window of its type (at the record's place
// or a default one), loads the record's common part, closes on message 90 and logs what it was asked.
// Used by the table, desktop-file and desktop tests and by the fuzz targets.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/apps.h"
#include "core/desktopfile.h"
#include "window/target.h"
#include "window/window.h"

namespace kob::testing {

struct OpenCall {
    win::WindowType type;
    bool withRecord;
    int argc;
    std::string firstArgument;
};

inline std::vector<OpenCall>& openLog() {
    static std::vector<OpenCall> log;
    return log;
}

inline win::Reply closesOnRequest(win::Window* w, const win::Message& message) {
    const win::Msg code = message.code;
    if (code == win::Msg::Close) win::destroyWindow(w);
    return win::Reply::None;
}

// The viewer's record continues after the common part; the double keeps one marker word there.
constexpr size_t ViewerMarkerOffset = core::CommonPartBytes;

// The marker word of each viewer double, by window id.
inline std::map<uint16_t, uint16_t>& viewerMarkers() {
    static std::map<uint16_t, uint16_t> markers;
    return markers;
}
inline uint16_t& viewerMarker(const win::Window* w) { return viewerMarkers()[w->id]; }

inline void viewerRecordDouble(win::Window* w, uint8_t* record, int direction) {
    core::commonPart(w, record, direction);
    if (direction == core::RecordSave) core::putWord(record + ViewerMarkerOffset, viewerMarker(w));
    else viewerMarker(w) = core::getWord(record + ViewerMarkerOffset);
}

inline bool g_refuseOpen = false;  // every double fails while set

template <win::WindowType Type, int X, int Y, int W, int H>
int openDouble(uint8_t* record, int argc, char** argv) {
    openLog().push_back({Type, record != nullptr, argc, argc > 0 && argv && argv[0] ? argv[0] : ""});
    if (g_refuseOpen) return -1;
    win::Window* w = nullptr;
    if (record) {
        const core::CommonPart c = core::readCommonPart(record);
        w = win::createWindow(win::desktop(), {.x = c.x, .y = c.y, .width = c.width, .height = c.height,
                                               .foreColour = 15, .backColour = 1, .flags = c.flags});
    } else {
        w = win::createWindow(win::desktop(), {.x = X, .y = Y, .width = W, .height = H, .foreColour = 15,
                                               .backColour = 1});
    }
    if (!w) return -1;
    viewerMarkers().erase(w->id);  // a new window starts without a marker, as a new record would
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
    core::registerApplication("fw", openDouble<win::WindowType::Viewer, 40, 40, 320, 200>, viewerRecordDouble);
    core::registerApplication("memory", openDouble<win::WindowType::Memory, 472, 80, 160, 16>, nullptr);
    core::registerApplication("dclock", openDouble<win::WindowType::Clock, 536, 32, 96, 16>, nullptr);
    openLog().clear();
    viewerMarkers().clear();
    g_refuseOpen = false;
}

// Sends Close to every application window, front to back, so each releases its own state (the shut-down
// frees only the windows). Drawing is off meanwhile: the window system goes down right after.
inline void closeApplicationWindows() {
    if (!win::desktop()) return;
    win::setFlags(win::screenRecord(), win::WindowFlag::Hidden);
    std::vector<uint16_t> ids;
    for (win::Window* w = win::frontChild(win::desktop()); w && !win::isClientRecord(w); w = w->next)
        if (static_cast<int>(w->type) > 0) ids.push_back(w->id);  // application windows
    for (uint16_t id : ids)
        if (win::Window* w = win::findChildById(win::desktop(), id, 0)) {
            win::setTarget(w, win::TargetMode::Client);
            win::send(w, win::Msg::Close);
        }
}

}  // namespace kob::testing
