// A test picture of the screen model: colours, lines, boxes, clipping, text in the eight colours with
// Japanese, the inverting outline, the text cursor and the pointer, for checking a front end by eye.
#pragma once

namespace kob {

// Resets the graphics and the text layer and draws the picture; shows the pointer when a mouse is present.
void drawScreenCheck();

}  // namespace kob
