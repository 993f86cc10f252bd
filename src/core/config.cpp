// Reading kob.cfg in place: the text is loaded once, cut into strings where it stands and kept.
#include "core/config.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "window/pictures.h"
#include "platform/machine/farheap.h"
#include "platform/dos/hostfile.h"

namespace kob::core {

namespace {

constexpr int SectionCount = 3;
constexpr char SectionLetters[SectionCount] = {'L', 'M', 'R'};
// "[L]" and its CR LF: the first entry starts this far after the "[".
constexpr size_t HeaderBytes = 5;
constexpr char EndOfList = ';';

char* g_text = nullptr;
std::vector<ConfigPair> g_sections[SectionCount];

// Walks a section's strings from `start`: each step moves on by the string's length plus 2 (its string
// end and the LF, or the "=" and the separator); the walk ends at a string beginning with ";" and never
// leaves the buffer. Strings alternate key, value.
void collect(char* buffer, size_t size, size_t start, std::vector<ConfigPair>& out) {
    std::vector<const char*> strings;
    size_t p = start;
    while (p < size && buffer[p] != EndOfList) {
        const void* end = std::memchr(buffer + p, '\0', size - p);
        if (!end) break;
        strings.push_back(buffer + p);
        p = static_cast<size_t>(static_cast<const char*>(end) - buffer) + 2;
    }
    out.clear();
    out.reserve(strings.size() / 2);
    for (size_t i = 0; i + 1 < strings.size(); i += 2) out.push_back({strings[i], strings[i + 1]});
}

}  // namespace

void releaseConfiguration() {
    for (auto& s : g_sections) s.clear();
    heap::release(g_text);
    g_text = nullptr;
}

int readConfiguration(const std::string& path) {
    releaseConfiguration();
    struct stat st {};
    // Only a plain file: a pipe or a device would block the start or never say how long it is.
    const int fd = hostfile::openPlain(path.c_str(), O_RDONLY, &st);
    if (fd < 0) return ConfigCannotOpen;
    if (st.st_size > static_cast<off_t>(MaxConfigBytes)) {
        ::close(fd);
        return ConfigTooLong;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    const size_t size = length + 4;
    char* text = static_cast<char*>(heap::allocate(size));
    if (!text) {
        ::close(fd);
        return ConfigNoMemory;
    }
    // After the text stand ";", a string end, ";" and a string end: every list stops there.
    std::memset(text, EndOfList, length + 3);
    text[length + 1] = '\0';
    text[length + 3] = '\0';
    const ssize_t got = hostfile::readAll(fd, text, length);
    ::close(fd);
    if (got < 0) {
        heap::release(text);
        return ConfigCannotOpen;
    }

    size_t starts[SectionCount];
    bool found[SectionCount] = {};
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\r' && text[i + 1] == '\n') {
            text[i] = '\0';
        } else if (c == '=') {
            text[i] = '\0';
        } else if (c == '[') {
            text[i] = EndOfList;
            for (int s = 0; s < SectionCount; ++s) {
                if (text[i + 1] == SectionLetters[s] && text[i + 2] == ']') {
                    starts[s] = i + HeaderBytes;
                    found[s] = true;
                }
            }
        }
    }
    for (bool f : found) {
        if (!f) {
            heap::release(text);
            return ConfigMissingSection;
        }
    }
    for (int s = 0; s < SectionCount; ++s) collect(text, size, starts[s], g_sections[s]);
    g_text = text;
    return ConfigOk;
}

const char* configurationMessage(int result) {
    switch (result) {
    case ConfigCannotOpen: return "Cannot open user configfile.";
    case ConfigTooLong: return "Cannot find settings.";
    case ConfigNoMemory:
    case ConfigMissingSection: return "Cannot read user config.";
    default: return "";
    }
}

const std::vector<ConfigPair>& configSection(ConfigSection section) {
    return g_sections[static_cast<int>(section)];
}

std::string directoryFromEnvironment(const char* variable) {
    const char* env = std::getenv(variable);
    if (!env || !*env) return win::programDirectory();
    std::string dir = env;
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string configurationPath() {
    const char* env = std::getenv("KOBCFG");
    if (!env || !*env) return win::shippedFileDirectory("kob.cfg") + "kob.cfg";
    return directoryFromEnvironment("KOBCFG") + "kob.cfg";
}

}  // namespace kob::core
