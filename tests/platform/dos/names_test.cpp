// DOS names for host names: the 8.3 forms, case twins and aliases, stable numbering, checked new names, wildcards,
// and aliases kept while directories change.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "base/sjis.h"
#include "platform/dos/dirs.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "support/dostree.h"

using namespace kob;

namespace {

struct NameCase {
    const char* host;  // UTF-8
    const char* dos;   // UTF-8 of the expected Shift-JIS name
};

// Looks up each host name's DOS name in a table built from all the hosts of the cases.
void expectNames(const std::vector<NameCase>& cases) {
    std::vector<std::string> hosts;
    for (const auto& c : cases) hosts.push_back(c.host);
    auto table = dos::buildNameTable(hosts);
    for (const auto& c : cases) {
        auto it = table->entries.find(c.host);
        ASSERT_NE(it, table->entries.end()) << c.host;
        EXPECT_EQ(sjis::toUtf8(it->second.dos()), c.dos) << "host name: " << c.host;
    }
}

using Names = std::vector<std::pair<std::string, std::string>>;  // host name, DOS name

// A table's names in host-name order, each checked to be found again by its DOS name in any letter case.
Names namesIn(const dos::NameTable& t) {
    Names names;
    for (const auto& [host, e] : t.entries) {
        EXPECT_EQ(host, e.host());
        EXPECT_EQ(t.find(e.dos()), &e) << host;
        std::string lower(e.dos());
        for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (sjis::isAscii(lower)) {
            EXPECT_EQ(t.find(lower), &e) << host;
        }
        names.emplace_back(host, e.dos());
    }
    EXPECT_EQ(t.byDos.size(), t.entries.size());
    return names;
}

}  // namespace

TEST(DosNames, HostNamesAgainstDosNames) {
    expectNames({
        {"readme.txt", "README.TXT"},             // valid 8.3 once upper-cased
        {"Makefile", "MAKEFILE"},
        {"longfilename.txt", "LONGFI~1.TXT"},     // long
        {"archive.tar.gz", "ARCHIV~1.GZ"},        // several dots: the last one separates
        {".bashrc", "BASHRC~1"},                  // leading dot
        {"my file.doc", "MYFILE~1.DOC"},          // blanks dropped
        {"a+b=c.txt", "A_B_C~1.TXT"},             // forbidden characters become "_"
        {"[x];y.txt", "_X__Y~1.TXT"},
        {"page.html", "PAGE~1.HTM"},              // extension cut to three
        {"x.", "X~1"},                            // a trailing dot is no 8.3 name
        {"ファイル.txt", "ファイル.TXT"},          // 8 bytes of Shift-JIS: plain
        {"日本語のファイル.txt", "日本語~1.TXT"},
        {"ABCDEアイ.txt", "ABCDE~1.TXT"},          // ア would straddle byte 6 and 7: not split
        {"ABCアイ.txt", "ABCアイ.TXT"},            // 7 bytes: plain
        {"a.アイ", "A~1.ア"},                      // and at the extension's 3-byte boundary
        {"\xF0\x9F\x98\x80.txt", "_~1.TXT"},      // no CP932 form
    });
}

TEST(DosNames, CaseTwinsAndARealAliasGetDistinctNames) {
    // Byte order: "FOO.TXT" < "FOO~1.TXT" < "Foo.Txt" < "foo.txt"; plain names are taken before any alias.
    expectNames({
        {"foo.txt", "FOO~3.TXT"},
        {"FOO.TXT", "FOO.TXT"},
        {"FOO~1.TXT", "FOO~1.TXT"},
        {"Foo.Txt", "FOO~2.TXT"},
    });
}

TEST(DosNames, SameDirectoryGivesSameNamesInAnyOrder) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 40; ++i) hosts.push_back("report number " + std::to_string(i) + ".text");
    hosts.push_back("REPORT~1.TEX");
    auto first = dos::buildNameTable(hosts);
    std::mt19937 rng(7);
    std::shuffle(hosts.begin(), hosts.end(), rng);
    auto second = dos::buildNameTable(hosts);
    const Names names = namesIn(*first);
    EXPECT_EQ(names, namesIn(*second));
    std::vector<std::string> seen;
    for (const auto& [host, name] : names) {
        seen.push_back(name);
        EXPECT_LE(name.size(), dos::NameBytes);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two entries share a DOS name";
    EXPECT_NE(first->find("REPORT~1.TEX"), nullptr);
    EXPECT_EQ(first->find("report~1.tex")->host(), "REPORT~1.TEX");  // lookups ignore case
}

TEST(DosNames, NewNamesAreCheckedNotCut) {
    struct Row { const char* in; bool ok; const char* out; };
    for (const Row& r : {Row{"new.txt", true, "NEW.TXT"}, Row{"LONGNAMES.TXT", false, ""},
                         Row{"A.HTML", false, ""}, Row{"*.TXT", false, ""}, Row{"A B", false, ""},
                         Row{"TMP12.$$$", true, "TMP12.$$$"}, Row{"$(X).TXT", true, "$(X).TXT"}}) {
        std::string out;
        EXPECT_EQ(dos::normaliseNewName(r.in, &out), r.ok) << r.in;
        if (r.ok) {
            EXPECT_EQ(out, r.out);
        }
    }
}

TEST(DosNames, WildcardsMatchFieldByField) {
    struct Row { const char* pattern; const char* name; bool match; };
    for (const Row& r : {Row{"*.*", "README.TXT", true}, Row{"*.*", "MAKEFILE", true},
                         Row{"*", "MAKEFILE", true}, Row{"*", "README.TXT", false},
                         Row{"READ?E.*", "README.TXT", true}, Row{"R*.T?T", "README.TXT", true},
                         Row{"*.txt", "README.TXT", true}, Row{"??", "AB", true}, Row{"??", "ABC", false},
                         Row{"A?", "A", true}, Row{"*.*", ".", true}, Row{"*.*", "..", true},
                         Row{"X*.*", ".", false}, Row{"README.TXT", "README.TXT", true},
                         Row{"READ.TXT", "README.TXT", false}}) {
        EXPECT_EQ(dos::matchesPattern(r.pattern, r.name), r.match) << r.pattern << " vs " << r.name;
    }
}

// The name a pattern without wildcards stands for is the one name of every kind here that the
// field-by-field match accepts: fields cut to 8 and 3 bytes, either letter case, a double-byte character kept whole.
TEST(DosNames, APlainPatternMatchesTheOneNameItStandsFor) {
    const char* names[] = {"README.TXT", "README", "READ.TXT", "LONGFILE.TXT", "LONGFILE.TX", "A",
                           "\x83\x65\x83\x58\x83\x67.TXT", "\x83\x65\x83\x58\x83\x67\x83\x65.TXT", "X.Y"};
    struct Row { const char* pattern; const char* name; };
    for (const Row& r : {Row{"README.TXT", "README.TXT"}, Row{"readme.txt", "README.TXT"}, Row{"README", "README"},
                         Row{"README.", "README"}, Row{"LONGFILENAME.TXT", "LONGFILE.TXT"},
                         Row{"LongFile.TXTX", "LONGFILE.TXT"}, Row{"A", "A"}, Row{"x.y", "X.Y"},
                         Row{"\x83\x65\x83\x58\x83\x67.txt", "\x83\x65\x83\x58\x83\x67.TXT"},
                         // The fourth double-byte character does not fit the 8 bytes and is cut off whole.
                         Row{"\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58.TXT", "\x83\x65\x83\x58\x83\x67\x83\x65.TXT"},
                         Row{"NOSUCH.TXT", "NOSUCH.TXT"}, Row{".TXT", ".TXT"}}) {
        EXPECT_EQ(dos::nameMatchedBy(r.pattern), r.name) << r.pattern;
        for (const char* n : names)
            EXPECT_EQ(dos::matchesPattern(r.pattern, n), std::string(n) == r.name) << r.pattern << " vs " << n;
    }
}

// A pattern said to match every name must match each of these as the field-by-field match does, and one said
// not to must miss one of them.
TEST(DosNames, PatternsThatMatchEveryName) {
    const char* names[] = {"A", "README.TXT", "MAKEFILE", "LONGNAM~1.C", "\x83\x65\x83\x58\x83\x67.TXT", "X.Y"};
    struct Row { const char* pattern; bool every; };
    for (const Row& r : {Row{"*.*", true}, Row{"????????.???", true}, Row{"*.???", true}, Row{"?*.*", true},
                         Row{"*", false}, Row{"*.", false}, Row{"*.TXT", false}, Row{"????????", false},
                         Row{"A*.*", false}, Row{"*.??", false}}) {
        EXPECT_EQ(dos::matchesEveryName(r.pattern), r.every) << r.pattern;
        bool all = true;
        for (const char* n : names) all = all && dos::matchesPattern(r.pattern, n);
        EXPECT_EQ(all, r.every) << r.pattern;
    }
}

TEST(DosNames, TableFollowsChangesMadeOutsideTheShell) {
    testsupport::DosTree tree;
    tree.makeDir("d");
    tree.write("d/some long name.txt", "x");
    auto before = dos::namesOf(tree.path("d"));
    ASSERT_TRUE(before);
    EXPECT_NE(before->find("SOMELO~1.TXT"), nullptr);
    EXPECT_EQ(dos::namesOf(tree.path("d")), before);  // unchanged directory: the same table
    tree.write("d/added.txt", "y");
    auto after = dos::namesOf(tree.path("d"));
    ASSERT_TRUE(after);
    EXPECT_NE(after->find("ADDED.TXT"), nullptr);
    EXPECT_EQ(dos::namesOf(tree.path("missing")), nullptr);
}

TEST(DosNames, AliasesStayWithTheirFilesWhileTheDirectoryChanges) {
    // Host order: "long name one" < "long name three" < "long name two", so ~1, ~2, ~3.
    testsupport::DosTree tree;
    tree.mapDrives("A=a");
    tree.write("a/long name one.txt", "1");
    tree.write("a/long name three.txt", "3");
    tree.write("a/long name two.txt", "2");
    ASSERT_TRUE(dos::deleteFile("A:\\LONGNA~1.TXT").ok());
    // The marked ~2 is still "three": deleting it must not take "two" instead.
    ASSERT_TRUE(dos::deleteFile("A:\\LONGNA~2.TXT").ok());
    EXPECT_TRUE(tree.exists("a/long name two.txt"));
    EXPECT_FALSE(tree.exists("a/long name three.txt"));
    // A long name made outside the shell that sorts first takes a free number, not another file's.
    tree.write("a/long name a.txt", "a");
    auto table = dos::namesOf(tree.path("a"));
    ASSERT_TRUE(table);
    ASSERT_NE(table->find("LONGNA~3.TXT"), nullptr);
    EXPECT_EQ(table->find("LONGNA~3.TXT")->host(), "long name two.txt");
    ASSERT_NE(table->find("LONGNA~1.TXT"), nullptr);
    EXPECT_EQ(table->find("LONGNA~1.TXT")->host(), "long name a.txt");
    // A fresh start (a new run) numbers the directory in byte order again.
    dos::forgetAllNames();
    table = dos::namesOf(tree.path("a"));
    EXPECT_EQ(table->find("LONGNA~2.TXT")->host(), "long name two.txt");
}

TEST(DosNames, KeptAliasesOutliveAWalkThroughManyDirectories) {
    // Deleting a tree looks at many directories between two deletions in its parent.
    testsupport::DosTree tree;
    tree.mapDrives("A=a");
    tree.write("a/long name one.txt", "1");
    tree.write("a/long name three.txt", "3");
    tree.write("a/long name two.txt", "2");
    ASSERT_TRUE(dos::deleteFile("A:\\LONGNA~1.TXT").ok());
    for (int i = 0; i < 100; ++i) {
        tree.makeDir("a/d" + std::to_string(i));
        ASSERT_TRUE(dos::namesOf(tree.path("a/d" + std::to_string(i))));
    }
    ASSERT_TRUE(dos::deleteFile("A:\\LONGNA~2.TXT").ok());
    EXPECT_TRUE(tree.exists("a/long name two.txt"));
    EXPECT_FALSE(tree.exists("a/long name three.txt"));
}

TEST(DosNames, AFreedPlainNameNeverMovesToAnotherFile) {
    // foo.txt shows as FOO.TXT, then FOO.TXT is made outside (an alias). Deleting FOO.TXT (foo.txt) frees
    // the plain name; the other file keeps the alias it showed, so a marked FOO~1.TXT still names it and a
    // stale FOO.TXT names nothing. A file made under the freed name cannot land on the aliased host file.
    testsupport::DosTree tree;
    tree.mapDrives("A=a");
    tree.write("a/foo.txt", "lower");
    ASSERT_TRUE(dos::namesOf(tree.path("a")));
    tree.write("a/FOO.TXT", "upper");  // made outside: a case twin
    auto table = dos::namesOf(tree.path("a"));
    ASSERT_NE(table->find("FOO.TXT"), nullptr);
    EXPECT_EQ(table->find("FOO.TXT")->host(), "foo.txt");  // kept its name
    ASSERT_TRUE(dos::deleteFile("A:\\FOO.TXT").ok());
    EXPECT_EQ(tree.read("a/FOO.TXT"), "upper");
    table = dos::namesOf(tree.path("a"));
    EXPECT_EQ(table->find("FOO.TXT"), nullptr);
    ASSERT_NE(table->find("FOO~1.TXT"), nullptr);
    EXPECT_EQ(table->find("FOO~1.TXT")->host(), "FOO.TXT");
    EXPECT_TRUE(dos::deleteFile("A:\\FOO.TXT").failed());
    EXPECT_TRUE(dos::createNewFile("A:\\FOO.TXT").failed());
    EXPECT_TRUE(dos::createFile("A:\\FOO.TXT").failed());
    EXPECT_TRUE(dos::makeDirectory("A:\\FOO.TXT").failed());
    EXPECT_EQ(tree.read("a/FOO.TXT"), "upper");
}

// The table built over a previous one knows, without a second build, whether a first reading would number
// it alike: checked against a real fresh build over random changes of a directory of look-alike names.
TEST(DosNames, FreshNumberingIsToldWithoutASecondBuild) {
    const std::vector<std::string> pool = {"readme.txt", "README.TXT", "Readme.Txt", "longname1.txt", "longname2.txt",
                                           "longname10.txt", "LONGNA~1.TXT", "LONGNA~2.TXT", "a b.c", "a.b.c",
                                           "ファイル.txt", "x", "X", "verylongnamefile", "VERYLO~1", ".hidden",
                                           "LONGNA~10.TXT", "LONGN~10.TXT", "abcdefgh.ijk"};
    std::mt19937 random(20261220);
    int kept = 0, fresh = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> before, after;
        for (const std::string& name : pool) {
            if (random() % 2) before.push_back(name);
            if (random() % 3) after.push_back(name);
        }
        const auto previous = dos::buildNameTable(before);
        bool told = false;
        const auto table = dos::buildNameTable(after, previous.get(), &told);
        const auto afresh = dos::buildNameTable(after);
        const bool same = namesIn(*table) == namesIn(*afresh);
        ASSERT_EQ(told, same) << "round " << round;
        (same ? fresh : kept) += 1;
    }
    EXPECT_GT(kept, 20);  // both outcomes were met often
    EXPECT_GT(fresh, 20);
}

// A table rebuilt over one whose names all still stand is the table a first reading gives, its list of
// entries waiting for a plain name included. A kept alias never gives way: "verylo~9" keeps "VERYLO~1" even
// when a file of that very host name arrives, which then takes the next alias.
TEST(DosNames, ARebuildWaitsForWhatAFirstReadingWaitsFor) {
    using Waiting = std::vector<std::pair<std::string, size_t>>;
    struct Case {
        std::vector<std::string> before, after;
        Waiting waiting;
    };
    const std::vector<Case> cases = {
        {{"readme.txt", "README.TXT", "Readme.Txt"}, {"readme.txt", "README.TXT", "Readme.Txt"}, {{"README.TXT", 2}}},
        {{"foo.txt", "FOO~1.TXT", "FOO.TXT"}, {"foo.txt", "FOO~1.TXT", "FOO.TXT"}, {{"FOO.TXT", 1}}},
    };
    auto waitingIn = [](const dos::NameTable& t) {
        Waiting w(t.waiting.begin(), t.waiting.end());
        std::sort(w.begin(), w.end());
        return w;
    };
    for (const Case& c : cases) {
        const auto previous = dos::buildNameTable(c.before);
        bool fresh = false;
        const auto rebuilt = dos::buildNameTable(c.after, previous.get(), &fresh);
        const auto afresh = dos::buildNameTable(c.after);
        EXPECT_TRUE(fresh) << c.after[0];
        EXPECT_EQ(namesIn(*rebuilt), namesIn(*afresh)) << c.after[0];
        EXPECT_EQ(waitingIn(*rebuilt), c.waiting) << c.after[0];
        EXPECT_EQ(waitingIn(*afresh), c.waiting) << c.after[0];
    }
    const auto previous = dos::buildNameTable({"VERYLO~9", "verylo~9"});
    bool fresh = true;
    const auto kept = dos::buildNameTable({"VERYLO~1", "verylo~9"}, previous.get(), &fresh);
    EXPECT_FALSE(fresh);
    ASSERT_NE(kept->find("VERYLO~1"), nullptr);
    EXPECT_EQ(kept->find("VERYLO~1")->host(), "verylo~9");
    ASSERT_NE(kept->find("VERYLO~2"), nullptr);
    EXPECT_EQ(kept->find("VERYLO~2")->host(), "VERYLO~1");
}

// A directory that changed is read into one new table, not two.
TEST(DosNames, AChangedDirectoryIsBuiltOnce) {
    testsupport::DosTree tree;
    tree.makeDir("d");
    for (int i = 0; i < 50; ++i) tree.write("d/long file name " + std::to_string(i) + ".text", "");
    ASSERT_NE(dos::namesOf(tree.path("d")), nullptr);
    tree.write("d/another long name.text", "");
    dos::forgetNames(tree.path("d"));
    const uint64_t before = dos::nameTableBuilds();
    const auto table = dos::namesOf(tree.path("d"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entries.size(), 51u);
    EXPECT_EQ(dos::nameTableBuilds() - before, 1u);
}

// The layer's own changes update the cached table in place of a new read, giving the names a rebuild
// after every change gives: the same steps in two directories, one rebuilt after each step.
TEST(DosNames, OwnChangesGiveTheNamesOfARebuild) {
    testsupport::DosTree tree;
    tree.mapDrives("A=x;B=y");
    for (const char* d : {"x", "y"})
        for (const char* f : {"README.TXT", "readme.txt", "long name one.txt", "long name two.txt", "plain.txt"})
            tree.write(std::string(d) + "/" + f, "1");
    struct Step { const char* op; const char* a; const char* b; };
    // In place first; from "delete README.TXT" on, steps that take a rebuild of the cached names (a freed
    // name that another file has in other letter case, host names holding "~").
    const Step steps[] = {
        {"create", "NEW.TXT", nullptr},    {"delete", "LONGNA~1.TXT", nullptr}, {"create", "TMP1.$$$", nullptr},
        {"rename", "TMP1.$$$", "B.TXT"},   {"mkdir", "SUB", nullptr},           {"rmdir", "SUB", nullptr},
        {"delete", "PLAIN.TXT", nullptr},  {"rename", "B.TXT", "PLAIN.TXT"},    {"delete", "README.TXT", nullptr},
        {"create", "A~1.TXT", nullptr},    {"create", "LONGNA~1.TXT", nullptr}, {"delete", "A~1.TXT", nullptr},
    };
    constexpr uint64_t StepsRebuilt = 4;
    const uint64_t buildsBefore = [&] {
        dos::forgetAllNames();
        EXPECT_TRUE(dos::namesOf(tree.path("x")) && dos::namesOf(tree.path("y")));
        return dos::nameTableBuilds();
    }();
    uint64_t rebuilds = 0;
    for (const Step& s : steps) {
        for (const char* drive : {"A:\\", "B:\\"}) {
            std::string a = std::string(drive) + s.a, b = s.b ? std::string(drive) + s.b : std::string();
            int r = -1;
            if (std::string(s.op) == "create") {
                int h = dos::createNewFile(a).valueOr(-1);
                r = h >= 0 && dos::closeFile(h).ok() ? 0 : -1;
            } else if (std::string(s.op) == "delete") r = dos::deleteFile(a).ok() ? 0 : -1;
            else if (std::string(s.op) == "rename") r = dos::renameFile(a, b).ok() ? 0 : -1;
            else if (std::string(s.op) == "mkdir") r = dos::makeDirectory(a).ok() ? 0 : -1;
            else r = dos::removeDirectory(a).ok() ? 0 : -1;
            EXPECT_EQ(r, 0) << s.op << " " << a;
        }
        dos::forgetNames(tree.path("y"));
        ASSERT_TRUE(dos::namesOf(tree.path("y")));
        ++rebuilds;
        auto x = dos::namesOf(tree.path("x")), y = dos::namesOf(tree.path("y"));
        ASSERT_TRUE(x && y);
        EXPECT_EQ(namesIn(*x), namesIn(*y)) << s.op << " " << s.a;
    }
    // The forced rebuilds of y, and the steps that need one in both directories; no other.
    EXPECT_EQ(dos::nameTableBuilds() - buildsBefore, rebuilds + 2 * StepsRebuilt);
}

// Random own changes (new files, deletions, renames, replacements) to one directory of look-alike names:
// after each, the cached table is the one a rebuild on the table before gives, and renumbers exactly
// when that rebuild does. Now and then the table before is still held, so the change goes to a copy.
TEST(DosNames, RandomOwnChangesGiveTheTableOfARebuild) {
    std::vector<std::string> pool = {"readme.txt", "README.TXT", "Readme.Txt", "x", "X", "y", "Y", "ab.c", "AB.C",
                                     "TMP1.$$$", "a b.c", "a.b.c", ".hidden", "abcdefgh.ijk", "verylongnamefile",
                                     "page.html"};
    for (int i = 1; i <= 24; ++i) pool.push_back("longname" + std::to_string(i) + ".txt");  // ~1 .. ~9, ~10 ..
    for (int i = 1; i <= 12; ++i) pool.push_back("LONGNAME" + std::to_string(i) + ".TXT");
    // Rare ones, each of which makes the next changes rebuild until it is gone again.
    const std::vector<std::string> rare = {"LONGNA~1.TXT", "LONGN~10.TXT", "VERYLO~1", "ファイル.txt",
                                           "日本語のファイル.txt"};
    testsupport::DosTree tree;
    tree.makeDir("d");
    const std::string dir = tree.path("d");
    dos::forgetAllNames();
    std::mt19937 random(20261221);
    int inPlace = 0, rebuilt = 0;
    for (int step = 0; step < 400; ++step) {
        auto table = dos::namesOf(dir);
        ASSERT_TRUE(table);
        dos::NameTable before;
        before.entries = table->entries;
        const Names beforeNames = namesIn(*table);
        if (random() % 8) table.reset();  // else held: the change must leave it as it was
        const std::vector<std::string> present = tree.list("d");
        std::string removed, added = random() % 25 ? pool[random() % pool.size()] : rare[random() % rare.size()];
        for (const std::string& name : present)
            if (std::find(rare.begin(), rare.end(), name) != rare.end() && random() % 2) removed = name;
        if (removed.empty() && !present.empty() && random() % 2) removed = present[random() % present.size()];
        if (random() % 4 == 0 && !removed.empty()) added.clear();  // a deletion
        if (removed == added) continue;
        // Rebuilt only when a host name there could be an alias, a name comes or goes with "~", or a freed
        // plain name is another's in other letter case.
        bool needsRebuild = added.find('~') != std::string::npos;
        for (const std::string& name : present)
            needsRebuild = needsRebuild || name.find('~') != std::string::npos || !sjis::isAscii(name);
        const std::string freed = removed.empty() ? "" : std::string(before.entries.at(removed).dos());
        for (const std::string& name : present)
            needsRebuild = needsRebuild || (freed.find('~') == std::string::npos && name != removed &&
                                            sjis::upperAscii(name) == freed);
        const dos::OwnChange change = dos::beginOwnChange(dir);
        ASSERT_TRUE(change.current);
        const std::string a = dir + "/" + removed, b = dir + "/" + added;
        int r = 0;
        if (!removed.empty() && !added.empty()) r = ::rename(a.c_str(), b.c_str());
        else if (!removed.empty()) r = ::unlink(a.c_str());
        else r = ::close(::open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_EQ(r, 0) << removed << " -> " << added;
        const uint64_t builds = dos::nameTableBuilds(), renumberings = dos::nameRenumberings();
        dos::endOwnChange(change, removed, added);
        EXPECT_EQ(dos::nameTableBuilds() != builds, needsRebuild) << "step " << step;
        (needsRebuild ? rebuilt : inPlace) += 1;
        const uint64_t renumbered = dos::nameRenumberings() - renumberings;
        const auto expected = dos::buildNameTable(tree.list("d"), &before);
        EXPECT_EQ(dos::nameRenumberings() - renumberings - renumbered, renumbered) << step;
        const auto after = dos::namesOf(dir);
        ASSERT_TRUE(after);
        ASSERT_EQ(namesIn(*after), namesIn(*expected)) << "step " << step << ": " << removed << " -> " << added;
        if (table) {
            EXPECT_EQ(namesIn(*table), beforeNames);
        }
    }
    EXPECT_GT(inPlace, 250);  // both ways were taken often
    EXPECT_GT(rebuilt, 20);
}

// Thousands of own changes to one large directory, all made in place: every name present is found by its
// host name and by its DOS name in any letter case, none that went, and the table is the one a first
// reading gives. Most of the names go, so the table's storage is rewritten on the way.
TEST(DosNames, ManyOwnChangesInALargeDirectoryKeepEveryNameFound) {
    testsupport::DosTree tree;
    tree.makeDir("d");
    const std::string dir = tree.path("d");
    auto nameOf = [](const char* stem, int i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%04d.txt", stem, i);
        return std::string(name);
    };
    constexpr int Files = 3000;
    for (int i = 0; i < Files; ++i) tree.write("d/" + nameOf("f", i), "");
    dos::forgetAllNames();
    ASSERT_TRUE(dos::namesOf(dir));
    const uint64_t builds = dos::nameTableBuilds();
    auto change = [&](const std::string& removed, const std::string& added) {
        const dos::OwnChange own = dos::beginOwnChange(dir);
        ASSERT_TRUE(own.current);
        if (added.empty()) ASSERT_EQ(::unlink((dir + "/" + removed).c_str()), 0);
        else ASSERT_EQ(::rename((dir + "/" + removed).c_str(), (dir + "/" + added).c_str()), 0);
        dos::endOwnChange(own, removed, added);
    };
    for (int i = 0; i < Files; ++i) {
        if (i % 4 == 0) continue;
        if (i % 4 == 1) change(nameOf("f", i), nameOf("g", i));
        else change(nameOf("f", i), "");
    }
    EXPECT_EQ(dos::nameTableBuilds(), builds);  // never rebuilt
    auto table = dos::namesOf(dir);
    ASSERT_TRUE(table);
    EXPECT_EQ(dos::nameTableBuilds(), builds);
    EXPECT_EQ(table->entries.size(), static_cast<size_t>(Files / 2));
    for (int i = 0; i < Files; ++i) {
        const std::string f = nameOf("f", i), g = nameOf("g", i);
        const bool fThere = i % 4 == 0, gThere = i % 4 == 1;
        EXPECT_EQ(table->entries.count(f), fThere ? 1u : 0u) << f;
        EXPECT_EQ(table->entries.count(g), gThere ? 1u : 0u) << g;
        EXPECT_EQ(table->find(sjis::upperAscii(f)) != nullptr, fThere) << f;
        EXPECT_EQ(table->find(g) != nullptr, gThere) << g;  // in lower case
    }
    EXPECT_EQ(namesIn(*table), namesIn(*dos::buildNameTable(tree.list("d"))));
}

TEST(DosNames, AnOutsideChangeBeforeAnOwnOneIsStillSeen) {
    testsupport::DosTree tree;
    tree.mapDrives("A=d");
    tree.write("d/one.txt", "1");
    ASSERT_TRUE(dos::namesOf(tree.path("d")));
    tree.write("d/outside.txt", "2");
    int h = dos::createNewFile("A:\\OWN.TXT").valueOr(-1);
    ASSERT_GE(h, 0);
    (void)dos::closeFile(h);
    auto table = dos::namesOf(tree.path("d"));
    ASSERT_TRUE(table);
    EXPECT_NE(table->find("OUTSIDE.TXT"), nullptr);
    EXPECT_NE(table->find("OWN.TXT"), nullptr);
    tree.write("d/later.txt", "3");
    table = dos::namesOf(tree.path("d"));
    EXPECT_NE(table->find("LATER.TXT"), nullptr);
}

// The table keeps what the listing said each entry is; an entry the layer replaced itself is unknown again.
TEST(DosNames, TheTableKeepsTheListingsTypes) {
    testsupport::DosTree tree;
    tree.makeDir("d/sub");
    tree.write("d/file.txt", "x");
    tree.write("d/other.txt", "y");
    ASSERT_EQ(::symlink("file.txt", tree.path("d/link").c_str()), 0);
    auto table = dos::namesOf(tree.path("d"));
    ASSERT_TRUE(table);
    auto typeOf = [](const dos::NameTable& t, const char* dos) {
        const dos::NameEntry* e = t.find(dos);
        return e ? e->type : 0xFF;
    };
    // A file system that does not say leaves every type unknown, and the layer then looks itself.
    if (typeOf(*table, "FILE.TXT") == DT_UNKNOWN) GTEST_SKIP() << "the file system gives no types";
    EXPECT_EQ(typeOf(*table, "FILE.TXT"), DT_REG);
    EXPECT_EQ(typeOf(*table, "SUB"), DT_DIR);
    EXPECT_EQ(typeOf(*table, "LINK"), DT_LNK);
    table.reset();
    tree.mapDrives("A=d");
    ASSERT_TRUE(dos::replaceFile("A:\\OTHER.TXT", "A:\\FILE.TXT").ok());
    table = dos::namesOf(tree.path("d"));
    EXPECT_EQ(typeOf(*table, "FILE.TXT"), DT_UNKNOWN);
    EXPECT_EQ(typeOf(*table, "SUB"), DT_DIR);
}
