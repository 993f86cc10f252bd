// The frame operation every window goes through: plain borders drawn here, decorated frames by the
// window manager's frame procedure (WindowSystemServices in hooks.h). Frame codes are not messages.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::win {

enum FrameCode : uint16_t {
    FrameCompute = 3,      // create: compute the frame rectangle only
    FrameNothing4 = 4,     // decorated: does nothing
    FramePaint = 9,        // compute and paint (graphics and text layer)
    FrameGeometry = 11,    // move and resize: compute only
    FrameNothing15 = 15,   // decorated: does nothing
    FrameSystemBoxDown = 42,
    FrameSystemBoxUp = 43,
    FrameMinimiseDown = 44,
    FrameMinimiseUp = 45,
    FrameMaximiseDown = 46,
    FrameMaximiseUp = 47,
    FrameTitleDown = 48,
    FrameTitleUp = 49,
    FrameTextOnly = 84,    // compute, renew only the text-layer part
    FrameTextRenew = 87,   // decorated: compute and renew the text-layer part
};

// origin: the absolute origin of the window's parent's client coordinates (absoluteOrigin()).
void frameOperation(Window* window, uint16_t code, int32_t originX, int32_t originY);

// Clears the text cells under a border band of 2 or more (plain and decorated frames alike); the
// spaces go through writeText with the origin at (0, 0). Exposed for the decorated frame procedure.
void clearBorderCells(const Window* window, int32_t originX, int32_t originY);

}  // namespace kob::win
