// Text snapshots: the text layer's 25 rows compared with a reference file kept in the tree, so that a screen
// that changes shows up in review.
#pragma once

#include <source_location>
#include <string>

namespace kob::testsupport {

// The text layer as UTF-8, one line per row, trailing blanks cut.
std::string textDump();

// Compares textDump() with tests/<folder>/golden/<name>.txt. A missing or different reference fails the
// test with the rows that differ, and leaves the dump as <build>/golden/<folder>/<name>.actual.txt. It
// never writes a reference on its own: with KOB_UPDATE_GOLDEN=1 in the environment it writes the dump as
// the new reference instead (look at it, and at the PNG of the screen, before committing it).
void expectTextSnapshot(const std::string& name, std::source_location where = std::source_location::current());

}  // namespace kob::testsupport
