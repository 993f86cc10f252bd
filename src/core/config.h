// The configuration file kob.cfg: associations, the Mask menu and the Run menu, read in place.
//
// Format (Shift-JIS text, at most 64,000 bytes): three sections, each introduced by a line "[L]"
// (associations), "[M]" (masks) or "[R]" (run commands), in any order, all three present. Every line
// after a header is one entry: key, "=", one separator byte (blank or tab, never looked at), the value,
// CR LF. The reader turns every "=" and every CR before LF into a string end and every "[" into ";",
// so a section's list ends at the next header (or at an entry that begins with ";").
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kob::core {

constexpr size_t MaxConfigBytes = 64000;

enum ConfigResult : int {
    ConfigOk = 0,
    ConfigCannotOpen = -1,     // "Cannot open user configfile."
    ConfigTooLong = -2,        // "Cannot find settings."
    ConfigNoMemory = -3,       // "Cannot read user config."
    ConfigMissingSection = -4, // "Cannot read user config."
};

enum class ConfigSection : int { Associations = 0, Masks = 1, Run = 2 };

// Both point into the loaded text, which stays in memory until the next read or the release.
struct ConfigPair {
    const char* key;
    const char* value;
};

// Reads the file; on any failure nothing stays loaded and every section is empty.
int readConfiguration(const std::string& path);
void releaseConfiguration();
// The start-up message for a failure code; "" for 0 and unknown codes.
const char* configurationMessage(int result);

// The pairs of a section, in file order (empty before a successful read).
const std::vector<ConfigPair>& configSection(ConfigSection section);

// The directory named by the environment variable, with "/" added when missing; without the variable
// (or when it is empty) the program's own directory.
std::string directoryFromEnvironment(const char* variable);
// KOBCFG's directory, else the shipped-file directory of kob.cfg (win::shippedFileDirectory), + "kob.cfg".
std::string configurationPath();

}  // namespace kob::core
