// The mouse settings: a small modal dialog with the pointer speed (the mickey ratio) and the
// double-click time; OK or RETURN applies both, CANCEL leaves them.
#pragma once
#include <cstdint>

#include "window/window.h"

namespace kob::settings {

constexpr char MouseTitle[] = "Mouse";
constexpr int32_t MouseWidth = 240, MouseHeight = 80;
constexpr int32_t MouseFieldX = 120, MickeyFieldY = 16, DoubleClickFieldY = 48;
constexpr int32_t MouseFieldWidth = 24, MouseFieldHeight = 16;

// A value being edited and the first values a step may not reach on either side.
struct MouseField {
    int value;
    int floor;    // a lowering that would reach this is refused (0, 100)
    int ceiling;  // a raise that would reach this is refused (64, 999)
};
constexpr int MickeyFloor = 0, MickeyCeiling = 64;
constexpr int DoubleClickFloor = 100, DoubleClickCeiling = 999;
constexpr int SmallStep = 1, LargeStep = 10;

// Adds `delta` unless the result would reach a limit; true when the value changed.
bool stepField(MouseField& field, int delta);

// Runs the dialog; 0 after it closed, -1 when it could not be made (nothing shown then).
int openMouseSettings();
win::Reply mouseSettingsHandler(win::Window* dialog, const win::Message& message);
win::Reply mouseFieldHandler(win::Window* field, const win::Message& message);

}  // namespace kob::settings
