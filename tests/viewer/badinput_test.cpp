// Bad input a viewer meets: host names the DOS side cannot hold as they are, a typed mask line of spaces,
// and desktop records with a path that is gone, a file for a path or numbers out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/sjis.h"
#include "core/desktopfile.h"
#include "viewer/layout.h"
#include "viewer/reading.h"
#include "window_fixture.h"

namespace kob::viewer::testing {
namespace {

using win::Window;

// A DOS name: 8.3, printable, no wildcard or separator, whole Shift-JIS characters.
bool isDosName(const std::string& n) {
    if (n.empty() || n.size() > 12) return false;
    for (size_t i = 0; i < n.size();) {
        const size_t len = sjis::charLength(n, i);
        if (len == 1) {
            const unsigned char c = static_cast<unsigned char>(n[i]);
            if (c < 0x20 || std::strchr("*?/\\:<>|\"", c)) return false;
        }
        i += len;
    }
    const size_t dot = n.find('.');
    return dot == std::string::npos ? n.size() <= 8 : dot <= 8 && n.size() - dot - 1 <= 3;
}

TEST_F(ViewerWindow, HostNamesWithoutADosFormAreListedUnderANameThatReachesThem) {
    const char* const hostNames[] = {
        "\xff\xfe.txt",            // not UTF-8 at all
        "smile \xf0\x9f\x98\x80.txt",  // a character Shift-JIS does not have
        "tab\there.txt",           // a control character
        "what?.txt",               // a DOS wildcard
        "a:b.txt",                 // a drive separator
        "\xe3\x81.txt",            // a UTF-8 sequence cut short
    };
    for (const char* host : hostNames) {
        SCOPED_TRACE(::testing::PrintToString(std::string(host)));
        tree.makeDir("a/w");
        tree.write(std::string("a/w/") + host, "abc");
        Window* v = open(nullptr, "A:\\W");
        ASSERT_NE(v, nullptr);
        ViewerState* s = stateOf(v);
        ASSERT_EQ(s->entryCount, 2u);  // ".." and the file
        const FileEntry* e = entryAt(*s, 2);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(isDosName(e->name)) << e->name;
        EXPECT_EQ(e->size, 3u);
        uint8_t attributes = 0;
        EXPECT_TRUE(files::getAttributes((std::string("A:\\W\\") + e->name).c_str(), &attributes).ok()) << e->name;
        for (ViewStyle style : {ViewStyle::HorizSimple, ViewStyle::VertSimple, ViewStyle::Standard}) {
            s->viewStyle = style;
            layoutCells(*s);
            paintAll();
        }
        closeAll();
        std::filesystem::remove_all(tree.path("a/w"));
        ASSERT_NE(files::changeDirectory("A:\\"), nullptr);
    }
}

// A typed mask line of blanks splits into no masks, and the reading takes that as all files.
TEST_F(ViewerWindow, AMaskLineOfSpacesListsAllFiles) {
    tree.write("a/one.c", "");
    tree.write("a/two.txt", "");
    Window* v = open();
    ViewerState* s = stateOf(v);
    splitMaskLine(*s, "*.C");
    ASSERT_GE(readDirectory(*s), 0);
    ASSERT_EQ(s->entryCount, 1u);
    for (uint8_t scan : {Scan0, ScanSpace, ScanSpace, ScanSpace, ScanReturn})  // "0 keyin..", the line
        kbd::hostPush(keyWordFor(scan, 0));
    key(v, ScanM);
    EXPECT_EQ(kbd::pending(), 0);
    EXPECT_EQ(s->maskCount, 1);
    EXPECT_STREQ(s->masks[0], "*.*");
    EXPECT_EQ(s->maskChoice, 1);
    EXPECT_EQ(s->entryCount, 3u);  // with the label
    EXPECT_STREQ(v->title, "A:/*.* 3 dir/file(s) exist.");
}

// Records as a damaged or old kob.dat may hold them: each opens a viewer that shows what is there, or
// none when its path cannot be entered.
TEST_F(ViewerWindow, RecordsWithBadFieldsOpenASoundViewerOrNone) {
    tree.makeDir("a/w");
    for (int i = 0; i < 5; ++i) tree.write("a/w/f" + std::to_string(i) + ".txt", "");
    tree.write("a/plain.txt", "");
    Window* first = open(nullptr, "A:\\W");
    ASSERT_NE(first, nullptr);
    uint8_t good[ViewerRecordBytes] = {};
    recordOperation(first, good, core::RecordSave);

    struct Case {
        const char* what;
        void (*spoil)(uint8_t* record);
        bool opens;
        uint32_t cursor;  // entry number of the cursor when it opens
    };
    const Case cases[] = {
        {"path gone", [](uint8_t* r) { std::strcpy(reinterpret_cast<char*>(r + RecordPath), "A:\\GONE"); }, false, 0},
        {"path of a file", [](uint8_t* r) { std::strcpy(reinterpret_cast<char*>(r + RecordPath), "A:\\PLAIN.TXT"); }, false, 0},
        {"path without its end", [](uint8_t* r) { std::memset(r + RecordPath, 'A', 80); }, false, 0},
        {"cursor past the end", [](uint8_t* r) { core::putWord(r + RecordCursor, 7); core::putWord(r + RecordScrollY, 480); }, true, 1},
        {"cursor 0", [](uint8_t* r) { core::putWord(r + RecordCursor, 0); }, true, 1},
        {"cursor at the end", [](uint8_t* r) { core::putWord(r + RecordCursor, 6); }, true, 6},
        {"negative scroll", [](uint8_t* r) { core::putWord(r + RecordCursor, 2); core::putWord(r + RecordScrollY, 0x8000); }, true, 2},
        {"view style 9", [](uint8_t* r) { core::putWord(r + RecordViewStyle, 9); }, true, 1},
        {"sort key 40", [](uint8_t* r) { core::putWord(r + RecordSortKey, 40); }, true, 1},
        {"mask choice 99", [](uint8_t* r) { core::putWord(r + RecordMaskChoice, 99); }, true, 1},
        {"no masks", [](uint8_t* r) { core::putWord(r + RecordMaskCount, 0); }, true, 1},
        {"eleven masks", [](uint8_t* r) { core::putWord(r + RecordMaskCount, 11); }, true, 1},
        {"masks without their ends", [](uint8_t* r) { std::memset(r + RecordMasks, '*', 130); }, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t record[ViewerRecordBytes];
        std::memcpy(record, good, sizeof record);
        core::putWord(record + RecordCursor, 1);
        c.spoil(record);
        const int before = viewerCount();
        Window* v = open(record);
        if (!c.opens) {
            EXPECT_EQ(v, nullptr);
            EXPECT_EQ(viewerCount(), before);
            continue;
        }
        ASSERT_NE(v, nullptr);
        ViewerState* s = stateOf(v);
        EXPECT_STREQ(s->path, "A:\\W");
        EXPECT_LE(s->maskCount, MaxMasks);
        EXPECT_LE(s->viewStyle, ViewStyle::Standard);
        for (int m = 0; m < MaxMasks; ++m) EXPECT_LT(std::strlen(s->masks[m]), MaskBytes);
        EXPECT_EQ(s->cursor, c.cursor);
        EXPECT_GE(s->fileList->scrollX, 0);
        EXPECT_GE(s->fileList->scrollY, 0);
        paintAll();
        // The menus check the record's choices: out of range they check nothing, and Esc leaves them.
        for (uint8_t menu : {ScanM, ScanS, ScanV}) {
            kbd::hostPush(keyWordFor(ScanEsc, 0));
            key(v, menu);
            EXPECT_EQ(kbd::pending(), 0);
        }
        destroyViewer(v);
    }
}

}  // namespace
}  // namespace kob::viewer::testing
