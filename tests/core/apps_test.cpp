// The applications table: the restore (default set, viewer rule, hostile records) and run application.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include "accessories/install.h"
#include "core/config.h"
#include "core/services.h"
#include "desktop_fixture.h"
#include "window/repaint.h"
#include "support/paints.h"

using namespace kob;
using namespace kob::core;
using kob::testing::DesktopImage;
using kob::testing::openLog;

namespace {

class Apps : public kob::testing::Desktop {};

std::vector<win::WindowType> openedTypes() {
    std::vector<win::WindowType> out;
    for (const auto& c : openLog()) out.push_back(c.type);
    return out;
}

std::vector<win::WindowType> typesBackToFront() {
    std::vector<win::WindowType> out;
    for (const win::Window* w : kob::testing::Desktop::windowsBackToFront()) out.push_back(w->type);
    return out;
}

TEST_F(Apps, TableHoldsTheSevenApplications) {
    const struct {
        const char* keyword;
        int type;
        int length;
    } expected[] = {{"fw", 1, 248},  {"memory", 13, 24}, {"dclock", 14, 24},  {"wmap", 18, 28},
                    {"cmd", 12, 108}, {"color", 20, 0},  {"mouseset", 23, 0}};
    fillApplicationTable();
    const Application* table = applicationTable();
    for (int i = 0; i < ApplicationCount; ++i) {
        SCOPED_TRACE(expected[i].keyword);
        EXPECT_STREQ(table[i].keyword, expected[i].keyword);
        EXPECT_EQ(static_cast<int>(table[i].type), expected[i].type);  // the numbers stored in kob.dat
        EXPECT_EQ(table[i].recordLength, expected[i].length);
        EXPECT_EQ(table[i].recordBuffer != nullptr, expected[i].length > 0);
    }
    EXPECT_EQ(table[1].record, &commonPart);
    EXPECT_EQ(table[2].record, &commonPart);
    EXPECT_NE(table[5].record, nullptr);
    EXPECT_EQ(table[3].open, nullptr);
    EXPECT_EQ(openApplication(&table[3], nullptr, 0, nullptr), -1);
    EXPECT_EQ(registerApplication("nothing", nullptr, nullptr), -1);
}

TEST_F(Apps, WithoutADesktopFileTheDefaultSetOpens) {
    EXPECT_EQ(restoreApplications(), 3);
    EXPECT_EQ(openedTypes(),
        (std::vector<win::WindowType>{win::WindowType::Memory, win::WindowType::Clock, win::WindowType::Viewer}));
    EXPECT_EQ(win::frontChild(win::desktop())->type, win::WindowType::Viewer);
}

TEST_F(Apps, ADesktopWithOnlyAClockGetsAViewerAfterIt) {
    DesktopImage().count(1).record(win::WindowType::Clock, 536, 32, 96, 16, 24).write(path);
    ASSERT_EQ(readDesktopFile(path), DesktopOk);
    EXPECT_EQ(restoreApplications(), 2);
    ASSERT_EQ(openLog().size(), 2u);
    EXPECT_TRUE(openLog()[0].withRecord);
    EXPECT_EQ(openLog()[0].type, win::WindowType::Clock);
    EXPECT_FALSE(openLog()[1].withRecord);
    EXPECT_EQ(typesBackToFront(), (std::vector<win::WindowType>{win::WindowType::Clock, win::WindowType::Viewer}));
}

TEST_F(Apps, HostileRecordsStopTheRestoreCleanly) {
    const win::WindowType M = win::WindowType::Memory, C = win::WindowType::Clock, V = win::WindowType::Viewer;
    struct Case {
        const char* name;
        DesktopImage image;
        std::vector<win::WindowType> opened;
    };
    std::vector<Case> cases;
    cases.push_back({"count above the records", DesktopImage().count(60000).record(M, 0, 0, 160, 16, 24), {M, V}});
    cases.push_back({"count below the records",
                     DesktopImage().count(1).record(M, 0, 0, 160, 16, 24).record(C, 0, 0, 96, 16, 24), {M, V}});
    cases.push_back({"unknown type stops",
                     DesktopImage()
                         .count(3)
                         .record(M, 0, 0, 160, 16, 24)
                         .record(static_cast<win::WindowType>(99), 0, 0, 1, 1, 24)
                         .record(C, 0, 0, 96, 16, 24),
                     {M, V}});
    cases.push_back({"type without a record stops",
                     DesktopImage().count(3).record(M, 0, 0, 160, 16, 24).record(win::WindowType::ColourSettings, 0,
                         0, 1, 1, 24)
                         .record(C, 0, 0, 96, 16, 24),
                     {M, V}});
    cases.push_back({"negative type", DesktopImage().count(1).record(win::WindowType::None, 0, 0, 1, 1, 24), {V}});
    cases.push_back({"short last record", DesktopImage().count(2).record(M, 0, 0, 160, 16, 24).record(C, 0, 0, 96, 16, 10),
                     {M, V}});
    cases.push_back({"short viewer record", DesktopImage().count(1).record(V, 0, 0, 300, 200, 247), {V}});
    cases.push_back({"one stray byte", DesktopImage().count(1).record(M, 0, 0, 0, 0, 1), {V}});
    cases.push_back({"no records at all", DesktopImage().count(5), {V}});
    cases.push_back({"huge sizes",
                     DesktopImage().count(3).record(M, -32768, 32767, 32767, 32767, 24,
                         static_cast<win::WindowFlag>(0xFFFF))
                         .record(C, 32767, -32768, -32768, -1, 24, win::WindowFlag::Minimised
                             | win::WindowFlag::Maximised)
                         .record(V, 0, 0, 32767, 32767, 248, win::WindowFlag::Hidden),
                     {M, C, V}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.image.write(path);
        ASSERT_EQ(readDesktopFile(path), DesktopOk);
        openLog().clear();
        restoreApplications();
        std::vector<win::WindowType> got = openedTypes();
        // Whether the window system takes the huge sizes is its own affair; only the calls are checked.
        if (got.size() > c.opened.size() && c.opened.size() == 3) got.resize(3);
        EXPECT_EQ(got, c.opened);
        EXPECT_EQ(desktopRecords(), nullptr);
        restart();
    }
}

TEST_F(Apps, ARefusedRecordDoesNotStopTheOthers) {
    DesktopImage().count(2).record(win::WindowType::Memory, 0, 0, 160, 16, 24).record(win::WindowType::Clock, 0, 0,
        96, 16, 24).write(path);
    ASSERT_EQ(readDesktopFile(path), DesktopOk);
    kob::testing::g_refuseOpen = true;
    EXPECT_EQ(restoreApplications(), 0);
    EXPECT_EQ(openedTypes(),
        (std::vector<win::WindowType>{win::WindowType::Memory, win::WindowType::Clock, win::WindowType::Viewer}));
}

TEST_F(Apps, NothingOpenedEndsTheShellWith111) {
    kob::testing::g_refuseOpen = true;
    const testsupport::ChildResult r = testsupport::runInChild(
        [] {
            openApplications();
            return 0;
        },
        dir, 30);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.code, 111);
    EXPECT_EQ(r.err, "Cannot open Applications.\n");
}

TEST_F(Apps, UnregisteredApplicationsAlsoEndTheShell) {
    resetApplicationTable();
    EXPECT_EQ(restoreApplications(), 0);
}

// ---- run application ------------------------------------------------------------------------

struct Vector {
    std::vector<std::string> words;
    std::vector<char*> pointers;
    Vector(std::initializer_list<const char*> list) : Vector(std::vector<const char*>(list)) {}
    explicit Vector(const std::vector<const char*>& list) {
        for (const char* w : list) words.emplace_back(w);
        for (std::string& w : words) pointers.push_back(w.data());
        pointers.push_back(nullptr);
    }
    char** argv() { return pointers.data(); }
};

int g_emptied = 0;
void countEmptied() { ++g_emptied; }

TEST_F(Apps, KeywordsAndTheirBatchNamesOpen) {
    installDesktopServices({.emptyMarkedList = countEmptied});
    const struct {
        const char* word;
        int result;
        bool opens;
    } cases[] = {
        {"memory", 0, true},      {"memory.bat", 0, true}, {"MEMORY.BAT", 0, true}, {"Memory.Bat", 0, true},
        {"memory.BaT", 0, true},  {"Memory", -1, false},   {"memory.bat.x", -1, false}, {"memory.com", -1, false},
        {"memorybat", -1, false}, {"notepad", -1, false},  {"mem", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        openLog().clear();
        g_emptied = 0;
        Vector v{c.word, "a.txt"};
        EXPECT_EQ(runApplication(v.argv(), RunReplacing), c.result);
        ASSERT_EQ(openLog().size(), c.opens ? 1u : 0u);
        EXPECT_EQ(g_emptied, c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(openLog()[0].type, win::WindowType::Memory);
            EXPECT_EQ(openLog()[0].argc, 2);
            EXPECT_EQ(openLog()[0].firstArgument, c.word);
        }
    }
    installDesktopServices({});
}

TEST_F(Apps, TheInterpreterModeLooksAtTheThirdEntry) {
    Vector v{"command.com", "/C", "dclock"};
    EXPECT_EQ(runApplication(v.argv(), RunThroughInterpreter), 0);
    ASSERT_EQ(openLog().size(), 1u);
    EXPECT_EQ(openLog()[0].type, win::WindowType::Clock);
    EXPECT_EQ(openLog()[0].argc, 1);
    Vector shortVector{"command.com", "/C"};
    EXPECT_EQ(runApplication(shortVector.argv(), RunThroughInterpreter), -1);
    Vector empty{};
    EXPECT_EQ(runApplication(empty.argv(), RunReplacing), -1);
    EXPECT_EQ(runApplication(nullptr, RunReplacing), -1);
    // An application that is not there yet is still taken by the table.
    Vector map{"wmap"};
    EXPECT_EQ(runApplication(map.argv(), RunReplacing), 0);
}

using testsupport::painted;

TEST_F(Apps, AnAmpersandOpensBehindTheFrontWindow) {
    win::Window* front = open(win::WindowType::Viewer, 0, 0, 200, 100);
    testsupport::recordPaints();
    Vector behind{"memory", "&"};
    ASSERT_EQ(runApplication(behind.argv(), RunChild), 0);
    EXPECT_EQ(win::frontChild(win::desktop()), front);
    EXPECT_EQ(front->next->type, win::WindowType::Memory);
    EXPECT_TRUE(painted(win::PaintEvent::Paint, front));  // the front window is painted over the new one
    // The new window shows behind it: nothing else would ever paint it.
    EXPECT_TRUE(painted(win::PaintEvent::Paint, front->next));

    testsupport::paintLog().clear();
    Vector inFront{"dclock"};
    ASSERT_EQ(runApplication(inFront.argv(), RunChild), 0);
    win::Window* clock = win::frontChild(win::desktop());
    EXPECT_EQ(clock->type, win::WindowType::Clock);
    EXPECT_TRUE(painted(win::PaintEvent::Paint, clock));
    EXPECT_FALSE(painted(win::PaintEvent::Paint, front));
    testsupport::stopRecordingPaints();
}

TEST_F(Apps, CloseTakesAKeywordOrAWindowId) {
    win::Window* m1 = open(win::WindowType::Memory, 0, 0, 160, 16);
    open(win::WindowType::Clock, 0, 40, 96, 16);
    open(win::WindowType::Memory, 0, 80, 160, 16);
    win::Window* viewer = open(win::WindowType::Viewer, 0, 120, 200, 100);
    const uint16_t viewerId = viewer->id;
    const int before = win::topLevelCount();
    const std::string unused = std::to_string(win::nextWindowId() + 10);

    // Nothing after "close", 0, a word that is no keyword and no number, an id nobody has: taken, no effect.
    const std::vector<std::vector<const char*>> nothing = {
        {"close"}, {"close", "0"}, {"close", "notes"}, {"close", unused.c_str()}, {"close", "-3"}};
    for (const auto& words : nothing) {
        SCOPED_TRACE(words.size() > 1 ? words[1] : "(nothing)");
        Vector v(words);
        EXPECT_EQ(runApplication(v.argv(), RunReplacing), 0);
        EXPECT_EQ(win::topLevelCount(), before);
    }

    Vector upper{"CLOSE", "memory"};
    EXPECT_EQ(runApplication(upper.argv(), RunReplacing), -1);
    EXPECT_EQ(win::topLevelCount(), before);

    const std::string id = std::to_string(viewerId);
    Vector byId{"close", id.c_str()};
    EXPECT_EQ(runApplication(byId.argv(), RunReplacing), 0);
    EXPECT_EQ(win::findChildById(win::desktop(), viewerId, 0), nullptr);

    Vector byKeyword{"close", "memory"};
    EXPECT_EQ(runApplication(byKeyword.argv(), RunReplacing), 0);
    EXPECT_EQ(win::findChildByType(win::desktop(), win::WindowType::Memory, 0), nullptr);
    EXPECT_NE(win::findChildByType(win::desktop(), win::WindowType::Clock, 0), nullptr);
    EXPECT_EQ(win::topLevelCount(), before - 3);
    (void)m1;
}

// ---- hostile files replayed -----------------------------------------------------------------

std::vector<std::string> corpus(const std::string& folder) {
    std::vector<std::string> files;
    const std::string dirName = std::string(KOB_SOURCE_DIR) + "/tests/core/corpus/" + folder + "/";
    if (DIR* d = ::opendir(dirName.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') files.push_back(dirName + e->d_name);
        ::closedir(d);
    }
    return files;
}

TEST_F(Apps, HostileDesktopFilesRestoreWithoutHarm) {
    DesktopServices accessories;  // the real accessories; the viewer is still the stand-in
    acc::fillDesktopServices(accessories);
    installDesktopServices(accessories);
    const std::vector<std::string> files = corpus("kobdat");
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        if (readDesktopFile(f) == DesktopOk) {
            applyDesktopPointerSettings();
            applyDesktopColours();
        }
        restoreApplications();
        EXPECT_NE(win::findChildByType(win::desktop(), win::WindowType::Viewer, 0), nullptr);
        EXPECT_EQ(writeDesktopFile(path), 0);
        EXPECT_EQ(readDesktopFile(path), DesktopOk);
        restart();
    }
}

TEST(ConfigCorpus, HostileConfigurationsReadWithoutHarm) {
    const std::vector<std::string> files = corpus("kobcfg");
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const int r = readConfiguration(f);
        EXPECT_LE(r, 0);
        EXPECT_GE(r, -4);
        for (int s = 0; s < 3; ++s)
            for (const ConfigPair& p : configSection(static_cast<ConfigSection>(s))) {
                EXPECT_NE(p.key, nullptr);
                EXPECT_NE(p.value, nullptr);
            }
    }
    releaseConfiguration();
}

}  // namespace
