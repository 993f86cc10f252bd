// The file information dialog: the date and time texts both ways, attributes and date and time set on
// real host files, and the dialog run by keys (toggling, ESC, CANCEL, a typed date and time).
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "files/doslayer.h"
#include "viewer/fileinfo.h"
#include "platform/dos/attr.h"
#include "platform/dos/time.h"
#include "support/dostree.h"
#include "wm/fixture.h"

using namespace kob;

namespace {

TEST(FileInfoTexts, DateAndTimeShowAsTheDialogWritesThem) {
    struct Row { uint16_t date, time; const char* dateText; const char* timeText; };
    const Row rows[] = {
        {dos::packDate(1991, 7, 4), dos::packTime(13, 5, 6), "91-07-04", "13:05:06"},
        {static_cast<uint16_t>((23 << 9) | (1 << 5) | 2), 0, "103-01-02", "00:00:00"},
        {dos::packDate(1980, 1, 1), dos::packTime(23, 59, 58), "80-01-01", "23:59:58"},
    };
    for (const Row& r : rows) {
        char d[viewer::StampTextBytes], t[viewer::StampTextBytes];
        viewer::dateText(r.date, d, sizeof d);
        viewer::timeText(r.time, t, sizeof t);
        EXPECT_STREQ(d, r.dateText);
        EXPECT_STREQ(t, r.timeText);
    }
}

TEST(FileInfoTexts, TypedTextsBecomeWords) {
    struct Row { const char* text; bool date; uint16_t word; };
    const Row rows[] = {
        {"92-12-31", true, static_cast<uint16_t>((12 << 9) | (12 << 5) | 31)},
        {"23:59:59", false, static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)},
        {"91-1", true, static_cast<uint16_t>((11 << 9) | (1 << 5) | 0)},  // day 0
        {" 95- 3-9", true, static_cast<uint16_t>((15 << 9) | (3 << 5) | 9)},  // leading blanks
        {" 95- 3- 9", true, static_cast<uint16_t>((15 << 9) | (3 << 5) | 9)},  // the whole text is read
        {"126-12-31", true, dos::packDate(2026, 12, 31)},
        {"207-12-31", true, dos::packDate(2107, 12, 31)},
        {"12:3x:40", false, static_cast<uint16_t>((12 << 11) | (3 << 5) | 20)},
        {"", false, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.date ? viewer::dateWord(r.text) : viewer::timeWord(r.text), r.word) << r.text;
}

// Every year a DOS date holds shows in the dialog's boxes and reads back as the same word.
TEST(FileInfoTexts, EveryDateRoundTripsThroughItsText) {
    for (int year = 1980; year <= 2107; ++year) {
        for (const auto& [month, day] : {std::pair{1, 1}, std::pair{5, 27}, std::pair{12, 31}}) {
            const uint16_t word = dos::packDate(year, month, day);
            char text[viewer::StampTextBytes];
            viewer::dateText(word, text, sizeof text);
            EXPECT_LE(std::strlen(text), static_cast<size_t>(viewer::StampCells)) << text;
            EXPECT_EQ(viewer::dateWord(text), word) << text;
        }
    }
}

class FileInfo : public wm::testing::Wm {
protected:
    testsupport::DosTree tree;
    viewer::FileEntry entry;

    void SetUp() override {
        Wm::SetUp();
        tree.mapDrives("A=a");
        tree.write("a/NOTE.TXT", "note");
        tree.makeDir("a/SUB");
        ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
        entry = forName("NOTE.TXT");
    }
    static viewer::FileEntry forName(const char* name) {
        viewer::FileEntry e;
        std::snprintf(e.name, sizeof e.name, "%s", name);
        (void)files::getAttributes(name, &e.attributes);
        (void)files::getDateTime(name, &e.date, &e.time);
        return e;
    }
    uint8_t attributesOnDisk(const char* name) {
        uint8_t a = 0;
        (void)files::getAttributes(name, &a);
        return a;
    }
};

TEST_F(FileInfo, DateAndTimeAreSetOnTheHostFile) {
    ASSERT_TRUE(viewer::setEntryDateTime(entry, "92-12-31", "23:59:58").ok());
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(files::getDateTime("NOTE.TXT", &date, &time).ok());
    EXPECT_EQ(date, dos::packDate(1992, 12, 31));
    EXPECT_EQ(time, dos::packTime(23, 59, 58));
    // A directory cannot be opened: its date and time stay.
    viewer::FileEntry sub = forName("SUB");
    EXPECT_TRUE(viewer::setEntryDateTime(sub, "92-12-31", "23:59:58").failed());
    // Its attributes are set without the directory bit.
    sub.attributes = viewer::AttrDirectory | viewer::AttrHidden;
    EXPECT_TRUE(viewer::setEntryAttributes(sub).ok());
    EXPECT_EQ(attributesOnDisk("SUB"), viewer::AttrDirectory | viewer::AttrHidden);
}

TEST_F(FileInfo, TheDialogShowsTheEntry) {
    entry.date = dos::packDate(1991, 7, 4);
    entry.time = dos::packTime(13, 5, 6);
    std::string file, dateRow;
    then([&] {
        file = row(5);
        dateRow = row(14);
    });
    snap("viewer_fileinfo");
    key(ScanEsc);
    ASSERT_EQ(viewer::fileInformationDialog(entry), 0);
    // The dialog's client starts at cell (23, 4).
    EXPECT_EQ(file.substr(25, 14), "file  NOTE.TXT");
    EXPECT_EQ(dateRow.substr(26, 18), "date      91-07-04");
}

TEST_F(FileInfo, KeysToggleWriteOrCancel) {
    const uint8_t before = entry.attributes;
    struct Case {
        const char* name;
        std::function<void(FileInfo&)> script;
        uint8_t expected;
    };
    const Case cases[] = {
        {"space RETURN sets read only", [](FileInfo& t) { t.key(ScanSpace); t.key(ScanReturn); },
         static_cast<uint8_t>(before | viewer::AttrReadOnly)},
        {"hidden twice changes nothing",
         [](FileInfo& t) { t.key(ScanTab); t.key(ScanSpace); t.key(ScanSpace); t.key(ScanReturn); }, before},
        {"ESC writes nothing", [](FileInfo& t) { t.key(ScanSpace); t.key(ScanEsc); }, before},
        {"RETURN on CANCEL writes nothing",
         [](FileInfo& t) {
             t.key(ScanSpace);
             for (int i = 0; i < 7; ++i) t.key(ScanTab);
             t.key(ScanReturn);
         },
         before},
    };
    for (const Case& c : cases) {
        viewer::FileEntry e = forName("NOTE.TXT");
        c.script(*this);
        ASSERT_EQ(viewer::fileInformationDialog(e), 0) << c.name;
        EXPECT_EQ(attributesOnDisk("NOTE.TXT"), c.expected) << c.name;
        EXPECT_EQ(e.attributes, c.expected) << c.name;
        EXPECT_EQ(exhausted, 0) << c.name;
        steps.clear();
        ::chmod(tree.path("a/NOTE.TXT").c_str(), 0644);
    }
}

TEST_F(FileInfo, ATypedDateAndTimeReachTheFile) {
    // Four tabs reach the date field and start its editor; CTRL+Y empties it.
    for (int i = 0; i < 4; ++i) key(ScanTab);
    key(ScanY, ShiftCtrl);
    typeText("92-12-31");
    key(ScanTab);  // on to the time field
    key(ScanY, ShiftCtrl);
    typeText("23:59:58");
    key(ScanReturn);
    ASSERT_EQ(viewer::fileInformationDialog(entry), 0);
    EXPECT_EQ(exhausted, 0);
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(files::getDateTime("NOTE.TXT", &date, &time).ok());
    EXPECT_EQ(date, dos::packDate(1992, 12, 31));
    EXPECT_EQ(time, dos::packTime(23, 59, 58));
    EXPECT_EQ(entry.date, date);
    EXPECT_EQ(entry.time, time);
}

// The file replaced by another while the dialog is open (a program run from the shell, say): confirming
// writes nothing to the file that now has the name.
TEST_F(FileInfo, NothingIsWrittenToAFileThatTookTheListedOnesName) {
    viewer::FileEntry e = forName("NOTE.TXT");
    dos::FindData f;
    ASSERT_TRUE(files::findFirst("NOTE.TXT", dos::AttrAll, &f).ok());
    e.host = f.host;
    const uint8_t before = e.attributes;
    key(ScanSpace);  // read only, in the "change" column
    then([&] {
        ::unlink(tree.path("a/NOTE.TXT").c_str());
        tree.write("a/NOTE.TXT", "another note");
    });
    key(ScanReturn);
    ASSERT_EQ(viewer::fileInformationDialog(e), 0);
    EXPECT_EQ(attributesOnDisk("NOTE.TXT"), before);
    EXPECT_EQ(e.attributes, before);
    EXPECT_EQ(tree.read("a/NOTE.TXT"), "another note");
}

}  // namespace
