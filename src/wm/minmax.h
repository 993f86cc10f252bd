// Maximise and minimise toggles with the restore rectangle, and where minimised pictures are placed.
#pragma once

#include "window/target.h"
#include "window/window.h"

namespace kob::wm {

void toggleMaximise(win::Window* window);
void toggleMinimise(win::Window* window);
// The position (parent coordinates) at which the window is shown while minimised.
win::Point picturePlace(const win::Window* window);

constexpr int32_t PictureSize = 32;
constexpr int32_t SmallPictureSize = 16;

}  // namespace kob::wm
