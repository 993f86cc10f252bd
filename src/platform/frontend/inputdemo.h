// A small interactive program for the front ends' smoke tests and the latency benchmark: a few boxes,
// the last key word, the typed text, the pointer and its clicks in the text layer, and a clock.
// It runs as two kernel tasks (input and clock) and exits with 0 on ESC.
// With KOB_DEMO_LOG=1 in the environment it also prints one line per event on stdout
// ("key 1D61", "pointer 100 50 0", "click left 100 50 single"), for tests that watch it from outside.
#pragma once

namespace kob {

int inputDemo(int argc, char** argv);

}  // namespace kob
