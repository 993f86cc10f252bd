// The configuration reader: its four failures with their messages, the in-place splitting, the location.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/config.h"
#include "window/pictures.h"
#include "platform/machine/farheap.h"
#include "support/child.h"

using namespace kob::core;

namespace {

// Writes small configuration texts to temporary files, reads them back with readConfiguration and
// compares the result code, its message and the pairs found. The headers [L], [M] and [R] fill the
// sections Associations, Masks and Run. The reader keeps its result as shared state: configSection
// shows the latest reading, so a test reads its own text before looking. The location tests change
// KOBCFG and the program and data directories, which are process-wide too, and put the directories
// back at the end.
const std::string kSections = "[L]\r\n.txt= edit\r\n[M]\r\nAll= *.*\r\n[R]\r\nShell= bash\r\n";

// The directory is made once, on the first call, and shared by later ones, so reusing a name
// overwrites the earlier file.
std::string writeConfig(const std::string& name, const std::string& text) {
    static const std::string dir = kob::testsupport::makeTempDirectory("config");
    const std::string path = dir + name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Binary mode keeps CR LF as written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Copies the text, so the result does not depend on the reader's storage.
std::vector<std::pair<std::string, std::string>> pairs(ConfigSection s) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ConfigPair& p : configSection(s)) out.emplace_back(p.key, p.value);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// All three headers are needed, in capitals. The size limit is inclusive: a text of exactly
// MaxConfigBytes reads, one byte more is too long.
TEST(Config, FailuresAndTheirMessages) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        const char* message;
    } cases[] = {
        {"no-r.cfg", "[L]\r\n.txt= edit\r\n[M]\r\nAll= *.*\r\n", ConfigMissingSection, "Cannot read user config."},
        {"none.cfg", "just text\r\n", ConfigMissingSection, "Cannot read user config."},
        {"lower.cfg", "[l]\r\n[m]\r\n[r]\r\n", ConfigMissingSection, "Cannot read user config."},
        {"long.cfg", kSections + std::string(MaxConfigBytes + 1 - kSections.size(), 'x'), ConfigTooLong,
         "Cannot find settings."},
        {"exact.cfg", kSections + std::string(MaxConfigBytes - kSections.size(), 'x'), ConfigOk, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int r = readConfiguration(writeConfig(c.name, c.text));
        EXPECT_EQ(r, c.result);
        EXPECT_STREQ(configurationMessage(r), c.message);
        // A failed reading must not leave pairs behind that a caller could take for its own.
        if (r != ConfigOk) {
            EXPECT_TRUE(configSection(ConfigSection::Run).empty());
        }
    }
    // An empty name yields just the directory, because no file can be written under that path. The
    // name appended here was never created.
    EXPECT_EQ(readConfiguration(writeConfig("", "") + "missing.cfg"), ConfigCannotOpen);
    EXPECT_STREQ(configurationMessage(ConfigCannotOpen), "Cannot open user configfile.");
    // On Linux a directory can be opened for reading and fails only when read, yet the result must
    // be the same as for a missing file.
    EXPECT_EQ(readConfiguration(kob::testsupport::makeTempDirectory("config-dir")), ConfigCannotOpen);
}

TEST(Config, NoMemoryIsMinusThree) {
    const std::string path = writeConfig("mem.cfg", kSections);
    const uint64_t saved = kob::heap::budget();
    // Leaves 16 bytes beyond what is in use now, while the text has 50. Measuring from the current
    // use keeps the result independent of what earlier tests hold.
    kob::heap::setBudget(kob::heap::usedBytes() + 16);
    const int r = readConfiguration(path);
    // Restored before the checks, so that nothing after the reading runs on the small budget.
    kob::heap::setBudget(saved);
    EXPECT_EQ(r, ConfigNoMemory);
    EXPECT_STREQ(configurationMessage(r), "Cannot read user config.");
}

// Exactly one character after "=" is dropped, whatever it is: the tab goes, "=command" loses its
// "c", and "= a b" keeps its inner blank.
TEST(Config, SeparatorIsSkippedUnseen) {
    ASSERT_EQ(readConfiguration(writeConfig("sep.cfg", "[L]\r\nexe=\tcommand\r\nexe=command\r\nexe= a b\r\n"
                                                       "[M]\r\n[R]\r\n")),
              ConfigOk);
    EXPECT_EQ(pairs(ConfigSection::Associations), (Pairs{{"exe", "command"}, {"exe", "ommand"}, {"exe", "a b"}}));
    EXPECT_TRUE(configSection(ConfigSection::Masks).empty());
}

// Text before the first header is ignored, and each section ends where the next begins. A leading
// "&" stays part of the value.
TEST(Config, SectionsInAnyOrderEndAtTheNextHeader) {
    ASSERT_EQ(readConfiguration(writeConfig("order.cfg", "comment line\r\n[R]\r\nShell= bash\r\nDisk= &df -h\r\n"
                                                         "[M]\r\nText= *.txt *.md\r\n[L]\r\n.c= &nano\r\n")),
              ConfigOk);
    EXPECT_EQ(pairs(ConfigSection::Run), (Pairs{{"Shell", "bash"}, {"Disk", "&df -h"}}));
    EXPECT_EQ(pairs(ConfigSection::Masks), (Pairs{{"Text", "*.txt *.md"}}));
    EXPECT_EQ(pairs(ConfigSection::Associations), (Pairs{{".c", "&nano"}}));
}

TEST(Config, BracketAndSemicolonEndAList) {
    // "[" inside a value becomes ";"; an entry beginning with ";" ends the section.
    ASSERT_EQ(readConfiguration(writeConfig("semi.cfg", "[L]\r\na= x[y\r\n;b= z\r\nc= w\r\n[M]\r\n[R]\r\n")), ConfigOk);
    // The entry after ";b" is lost as well: "c= w" stands before [M] but the list has already
    // ended.
    EXPECT_EQ(pairs(ConfigSection::Associations), (Pairs{{"a", "x;y"}}));
}

TEST(Config, DamagedTextStaysInsideTheBuffer) {
    // Texts that end in the middle of an entry: the walk stops at the padding after the text.
    const char* texts[] = {"[L]\r\n[M]\r\n[R]\r\nabc=", "[L]\r\n[M]\r\n[R]", "[L][M][R]", "[M]\r\n[R]\r\n[L]\r\n=\r\n=",
                           "[L]\r\n[M]\r\n[R]\r\nkey=\r\n\r\n\r", "[R]\r\n[M]\r\n[L]\r\nk= v"};
    int i = 0;
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        ASSERT_EQ(readConfiguration(writeConfig("damaged" + std::to_string(i++) + ".cfg", t)), ConfigOk);
        for (int s = 0; s < 3; ++s)
            for (const ConfigPair& p : configSection(static_cast<ConfigSection>(s))) {
                // Every text above is shorter than 64 bytes, so a longer key or value could only
                // come from reading past the end.
                EXPECT_LT(std::strlen(p.key), 64u);
                EXPECT_LT(std::strlen(p.value), 64u);
            }
    }
    // The last entry without its CR LF runs into the padding: it is still a pair, ended inside the buffer.
    EXPECT_EQ(pairs(ConfigSection::Associations), (Pairs{{"k", "v;"}}));
}

TEST(Config, TheShippedDefaultReadsBesideTheProgram) {
    ASSERT_EQ(readConfiguration(std::string(KOB_BINARY_DIR) + "/kob.cfg"), ConfigOk);
    EXPECT_EQ(pairs(ConfigSection::Masks).front(), (std::pair<std::string, std::string>{"All files", "*.*"}));
    bool textAssociated = false;
    for (const ConfigPair& p : configSection(ConfigSection::Associations)) textAssociated |= std::strcmp(p.key, ".txt") == 0;
    EXPECT_TRUE(textAssociated);
    EXPECT_GE(configSection(ConfigSection::Run).size(), 5u);
    for (int s = 0; s < 3; ++s)
        for (const ConfigPair& p : configSection(static_cast<ConfigSection>(s))) {
            EXPECT_NE(p.key[0], '\0');  // no empty entries: the file has no blank lines in a section
            EXPECT_NE(p.value[0], '\0');
            // A newline inside a value would mean that an entry had run on into the next line.
            EXPECT_EQ(std::strchr(p.value, '\n'), nullptr);
        }
    releaseConfiguration();
}

// KOBCFG names a directory, with or without a closing slash, and comes before the program
// directory. It is unset first, so that the caller's environment cannot decide the result.
TEST(Config, PathFromKobcfgOrTheProgramDirectory) {
    const std::string saved = kob::win::programDirectory();
    kob::win::setProgramDirectory("/opt/kob");
    unsetenv("KOBCFG");
    EXPECT_EQ(configurationPath(), "/opt/kob/kob.cfg");
    setenv("KOBCFG", "/etc/kob", 1);
    EXPECT_EQ(configurationPath(), "/etc/kob/kob.cfg");
    setenv("KOBCFG", "/etc/kob/", 1);
    EXPECT_EQ(configurationPath(), "/etc/kob/kob.cfg");
    unsetenv("KOBCFG");
    kob::win::setProgramDirectory(saved);
}

TEST(Config, InstalledDefaultFromTheDataDirectory) {
    const std::string savedProgram = kob::win::programDirectory(), savedData = kob::win::dataDirectory();
    const std::string data = kob::testsupport::makeTempDirectory("config-data");
    const std::string program = kob::testsupport::makeTempDirectory("config-program");
    std::ofstream(data + "kob.cfg", std::ios::binary) << kSections;
    kob::win::setProgramDirectory(program);
    kob::win::setDataDirectory(data);
    unsetenv("KOBCFG");
    // The program directory is still empty, so the copy in the data directory is found.
    EXPECT_EQ(configurationPath(), data + "kob.cfg");
    EXPECT_EQ(readConfiguration(configurationPath()), ConfigOk);
    std::ofstream(program + "kob.cfg", std::ios::binary) << kSections;  // a build tree's copy comes first
    // The same call now gives another answer, so the choice must be made from the files present at
    // each call and not remembered.
    EXPECT_EQ(configurationPath(), program + "kob.cfg");
    releaseConfiguration();
    kob::win::setProgramDirectory(savedProgram);
    kob::win::setDataDirectory(savedData);
}

}  // namespace
