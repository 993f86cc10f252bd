// The graphics layer: four 640 x 400 bit planes, a 16-entry palette shadow and the drawing operations the
// shell uses (initialise, screen and colour mode, view, line, box, filled box, inverting box, palette, planes).
#pragma once
#include <cstdint>

#include "base/rect.h"

namespace kob::gfx {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 400;
constexpr int BytesPerRow = ScreenWidth / 8;  // 80
constexpr int PlaneBytes = BytesPerRow * ScreenHeight;

// Plane order as stored: blue, red, green, intensity. A pixel's colour index has blue in bit 0,
// red in bit 1, green in bit 2 and intensity in bit 3.
enum Plane : int { PlaneBlue = 0, PlaneRed = 1, PlaneGreen = 2, PlaneIntensity = 3, PlaneCount = 4 };

struct Rgb {
    uint16_t red, green, blue;  // levels 0..15
};

struct View {
    int x1, y1, x2, y2;  // inclusive screen pixels
};

// LIO-style services. Each returns 0 (the BIOS status), which callers do not look at.
int init();                                            // planes cleared, view = whole screen
int screenMode(int mode, int sw, int activePage, int displayPage);
int colourMode(int a, int b, int c);
int setView(int x1, int y1, int x2, int y2);           // fill and border "none": only the clip changes
View view();                                           // the effective view, as the hardware took it
// Colours outside 0..15 draw nothing. Coordinates may come in either order.
int line(int x1, int y1, int x2, int y2, int colour);  // clipped to the view
int box(int x1, int y1, int x2, int y2, int colour);   // outline, clipped to the view
int fillBox(int x1, int y1, int x2, int y2, int colour);
// Complement-mode outline, clamped to the screen and not clipped by the view; drawing it twice restores
// the screen. Nothing is drawn when x1 > x2 or y1 > y2 after clamping.
int invertBox(int x1, int y1, int x2, int y2);
int displayOn();
int sixteenColourOn();

void setPalette(int index, int red, int green, int blue);
Rgb palette(int index);

// Direct plane access for icon images: 80 bytes per row, leftmost pixel in the most significant bit.
// Asking for a plane counts as a change of `written` (screen pixels the caller is about to write, and no
// others), so take the pointer afresh for each drawing rather than keeping it.
uint8_t* plane(int which, const Rect& written);
const uint8_t* planeData(int which);  // read-only access, no change counted (composition, tests)
int pixel(int x, int y);  // colour index 0..15, -1 outside the screen

// Screen-change counter: bumped by every change of planes or palette, so a front end presents only
// when something changed.
uint64_t generation();

}  // namespace kob::gfx
