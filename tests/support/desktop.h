// The program's own start of the desktop for test fixtures, on a machine cleaned first, and its undoing.
#pragma once
#include <gtest/gtest.h>

#include "startup/startup.h"

namespace kob::testsupport {

// A clean machine: a 64 MB far heap, an empty text layer, no keys waiting, both buttons up, the pointer
// device present or not, a fresh input state.
void resetMachine(bool pointerPresent = true);

// Cleans the machine and runs startup::startDesktop with the steps given; a failed step fails the test.
::testing::AssertionResult startTestDesktop(const startup::StartOptions& options, bool pointerPresent = true);

// Takes back every hook a start installs and shuts the window system down.
void stopTestDesktop();

}  // namespace kob::testsupport
