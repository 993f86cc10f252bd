// The machine's services that applications use beside drawing and input: the palette, the switch to
// the other task, the clock and the waits. Named here so that no application includes a machine header.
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

// Lets the other task run (every waiting loop calls it on each pass).
using kob::tasks::yield;

using kob::clock::TimeOfDay;
using kob::clock::timeOfDay;
// Waits on the clock (a virtual clock advances instead).
inline void delay(int milliseconds) { kob::clock::delay(milliseconds); }
// Waits while the front end goes on delivering input and drawing.
inline void hostDelay(int milliseconds) { kob::host::delay(milliseconds); }

}  // namespace kob::win
