// Cursor movement among the entries, the page buttons' scrolling and the viewer's keyboard commands.
#pragma once

#include "viewer/state.h"

namespace kob::viewer {

enum class Move {
    BackOne,
    ForwardOne,
    LineStart,
    LineEnd,
    LineBack,
    LineForward,
    FirstVisibleLine,
    LastVisibleLine,
    PageBack,
    PageForward,
};

// Moves the cursor of the viewer's list; redraws the frames and lets the page buttons scroll.
void moveCursor(ViewerState& s, Move move);
// The scroll of one page button (its window), as a press on it does.
void scrollByButton(ViewerState& s, win::Window* button);

}  // namespace kob::viewer
