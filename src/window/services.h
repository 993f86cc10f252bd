// The machine's services that applications use beside drawing and input: the palette, the switch to
// the other task (tasks::yield), the clock (clock::timeOfDay, clock::delay) and the front end's wait
// (host::delay). Applications reach them here and include no machine header.
#pragma once

#include "platform/machine/clock.h"
#include "platform/machine/graphics.h"
#include "platform/machine/host.h"
#include "platform/machine/tasks.h"

namespace kob::win {

// The analog palette: 16 entries of red, green and blue levels 0..15.
using kob::gfx::palette;
using kob::gfx::Rgb;
using kob::gfx::setPalette;

}  // namespace kob::win
