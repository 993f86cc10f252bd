// The desktop window's handler and the drop of directories on the desktop.
#include "core/desktopwin.h"

#include "core/apps.h"
#include "window/input.h"
#include "core/mainloop.h"
#include "core/services.h"
#include "platform/machine/mouse.h"
#include "window/colours.h"
#include "window/repaint.h"
#include "window/target.h"
#include "window/window.h"
#include "wm/dialog.h"
#include "wm/minmax.h"

namespace kob::core {

namespace {

const FileListHooks& fileList() { return desktopServices().fileList; }

bool hooksComplete() {
    const FileListHooks& h = fileList();
    return h.isDirectory && h.mark && h.isMarkedDirectory && h.openDirectory && h.unmarkAll;
}

// A drag from a viewer's file list carrying one of its entries (key 0).
bool draggingEntry() {
    const win::DragState& d = win::drag();
    return d.source && d.source->type == win::WindowType::FileList && d.item && d.item->key == 0 && hooksComplete();
}

void onDoubleClick(win::Window* desk, const win::Message& m) {
    const int button = m.buttons;
    if (button != mouse::ButtonLeft && button != mouse::ButtonRight) return;
    if (mouse::doubleClickTest(m.x, m.y, button) != mouse::ClickAnswer::Double) return;
    const DesktopServices& services = desktopServices();
    if (button == mouse::ButtonLeft) {
        if (services.openTaskList) services.openTaskList();
        return;
    }
    if (!services.openWindowMap) return;
    services.openWindowMap();
    win::Window* map = win::findChildByType(desk, win::WindowType::WindowMap, 0);
    if (!map) return;
    // The map opens in front; the window it covered loses its front-window frame.
    win::Window* behind = map->next;
    if (behind && !win::isClientRecord(behind)) {
        win::setTarget(behind, win::TargetMode::FrameColumns);
        win::frameRepaint(behind);
    }
    win::setTarget(map, win::TargetMode::FrameColumns);
    win::fullRepaint(map);
}

// Every marked directory of the source list (the dragged one marked too) opens as a viewer minimised at
// the drop point, each picture 32 pixels further down and right.
void openDroppedDirectories(win::Window* desk) {
    if (!draggingEntry()) return;
    win::DragState& d = win::drag();
    win::Window* list = d.source;
    const FileListHooks& h = fileList();
    h.mark(list, d.item);
    int32_t px = d.x + desk->scrollX;
    int32_t py = d.y + desk->scrollY;
    win::Control* const head = list->controls;
    for (win::Control* c = head ? head->prev : nullptr; c && c != head; c = c->prev) {
        if (!h.isMarkedDirectory(list, c)) continue;
        if (win::Window* viewer = h.openDirectory(list, c, px, py)) {
            viewer->pictureX = px;
            viewer->pictureY = py;
            wm::toggleMinimise(viewer);
        } else {
            wm::showAlert("Unable to open fw window.");
        }
        px += DropPictureStep;
        py += DropPictureStep;
    }
    h.unmarkAll(list);
    emptyMarkedList();
}

}  // namespace

win::Reply desktopHandler(win::Window* window, const win::Message& message) {
    win::Window* desk = win::desktop();
    if (!desk) return win::Reply::None;
    switch (message.code) {
    case win::Msg::Pointer: onDoubleClick(desk, message); return win::Reply::None;
    case win::Msg::DragQuery:
        if (!draggingEntry() || !fileList().isDirectory(win::drag().source, win::drag().item)) return win::Reply::None;
        setAcceptCursor();
        return win::Reply::Accept;
    case win::Msg::Drop: openDroppedDirectories(desk); return win::Reply::None;
    case win::Msg::ColoursChanged:
        desk->backColour = static_cast<int16_t>(win::colourRole(win::RoleRootWindow));
        if (desk->client) desk->client->backColour = desk->backColour;
        return win::Reply::None;
    default: return win::Reply::None;
    }
}

}  // namespace kob::core
