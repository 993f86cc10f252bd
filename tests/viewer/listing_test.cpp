// Viewers of one directory: the records read once and shared, each viewer with its own order and marks; a
// reading after the directory changed gets a listing of its own, and a listing goes with its last holder.
// And the list window's items: only the page's cells have one, bound to the entries shown there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "viewer/layout.h"
#include "viewer/reading.h"
#include "viewer/views.h"
#include "window/hittest.h"
#include "window_fixture.h"

using namespace kob;
using namespace kob::viewer;

namespace kob::viewer::testing {
namespace {

class Listings : public ViewerWindow {
protected:
    // The directory's modification time set to a second of its own: a change shows in its times
    // however quickly it follows the reading.
    void stamp(const std::string& dir, time_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.path(dir).c_str(), times, 0), 0);
    }
    static uint32_t numberOf(const ViewerState& s, const char* name) {
        for (uint32_t k = 1; k <= s.entryCount; ++k)
            if (std::strcmp(entryAt(s, k)->name, name) == 0) return k;
        return 0;
    }
    static uint32_t itemCount(const win::Window* list) {
        uint32_t n = 0;
        for (const win::Control* c = list->controls->next; c != list->controls; c = c->next) ++n;
        return n;
    }
};

TEST_F(Listings, ViewersOfOneDirectoryShareTheRecordsAndKeepTheirOwnOrderAndMarks) {
    tree.makeDir("a/W");
    tree.write("a/W/A.TXT", "a");
    tree.write("a/W/B.TXT", "bbbbbbbbbb");
    tree.write("a/W/C.TXT", "ccccc");
    ViewerState* s = stateOf(open(nullptr, "A:\\W"));
    ViewerState* t = stateOf(open(nullptr, "A:\\W"));
    ASSERT_TRUE(s && t);
    EXPECT_EQ(s->listing, t->listing);
    EXPECT_EQ(s->listing->holders, 2u);
    t->sortKey = SortKey::Largest;
    sortList(*t);
    // "..", then the files by name in one and by size in the other: the same records.
    const char* byName[] = {"..", "A.TXT", "B.TXT", "C.TXT"};
    const char* bySize[] = {"..", "B.TXT", "C.TXT", "A.TXT"};
    ASSERT_EQ(s->entryCount, 4u);
    for (uint32_t k = 1; k <= 4; ++k) {
        EXPECT_STREQ(entryAt(*s, k)->name, byName[k - 1]);
        EXPECT_STREQ(entryAt(*t, k)->name, bySize[k - 1]);
        EXPECT_EQ(entryAt(*t, k), entryAt(*s, numberOf(*s, bySize[k - 1])));
    }

    markEntry(*s, numberOf(*s, "C.TXT"));
    EXPECT_TRUE(entryMarked(*s, numberOf(*s, "C.TXT")));
    EXPECT_FALSE(entryMarked(*t, numberOf(*t, "C.TXT")));
    EXPECT_EQ(t->markedCount, 0u);
    // The sort takes the marks with their records.
    s->sortKey = SortKey::Smallest;
    sortList(*s);
    EXPECT_EQ(numberOf(*s, "C.TXT"), 3u);
    EXPECT_TRUE(entryMarked(*s, 3));

    // Other masks are another listing.
    splitMaskLine(*t, "B*.*");
    ASSERT_EQ(readDirectory(*t), 2);
    EXPECT_NE(s->listing, t->listing);
    EXPECT_EQ(s->listing->holders, 1u);
}

TEST_F(Listings, AReadingAfterAChangeGetsANewListingTheOthersKeepTheirsUntilTheyReadAgain) {
    tree.makeDir("a/W");
    tree.write("a/W/ONE.TXT", "1");
    stamp("a/W", 1000000000);
    win::Window* first = open(nullptr, "A:\\W");
    ViewerState* s = stateOf(first);
    ViewerState* t = stateOf(open(nullptr, "A:\\W"));
    ASSERT_EQ(s->listing, t->listing);
    const uint32_t before = listingCount();

    tree.write("a/W/TWO.TXT", "2");
    stamp("a/W", 1000000001);
    ASSERT_EQ(rereadOrClose(first), 0);
    EXPECT_EQ(s->entryCount, 3u);
    EXPECT_EQ(t->entryCount, 2u);  // as it was read
    EXPECT_NE(s->listing, t->listing);
    EXPECT_EQ(listingCount(), before + 1);

    // The other's reading takes the new listing; the old one goes with it.
    ASSERT_EQ(rereadOrClose(t->viewer), 0);
    EXPECT_EQ(t->listing, s->listing);
    EXPECT_EQ(t->entryCount, 3u);
    EXPECT_EQ(listingCount(), before);

    // A refresh reads afresh (a file may have changed in place), once for both.
    refreshAllViewers();
    EXPECT_EQ(s->listing, t->listing);
    EXPECT_EQ(listingCount(), before);
}

TEST_F(Listings, ShortOfMemoryAViewerSharingTheListingStillFailsAloneAndTheListingStays) {
    tree.makeDir("a/W");
    for (int i = 0; i < 200; ++i) tree.write("a/W/F" + std::to_string(i) + ".TXT", "");
    ViewerState* s = stateOf(open(nullptr, "A:\\W"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->entryCount, 201u);
    ViewerState* t = stateOf(open(nullptr, "A:\\W"));
    ASSERT_NE(t, nullptr);
    // Its own numbering needs more than is left.
    releaseEntries(*t);
    heap::setBudget(heap::usedBytes() + 200);
    EXPECT_EQ(readDirectory(*t), -1);
    EXPECT_EQ(t->entryCount, 0u);
    EXPECT_EQ(t->listing, nullptr);
    heap::setBudget(256ull * 1024 * 1024);
    EXPECT_EQ(s->listing->holders, 1u);
    EXPECT_STREQ(entryAt(*s, 201)->name, "F99.TXT");
}

TEST_F(Listings, TheListHasItemsForThePageOnlyAndTheyNameTheEntriesShownThere) {
    for (int i = 0; i < 300; ++i) tree.write("a/F" + std::to_string(i) + ".TXT", "");
    win::Window* v = open();
    ViewerState* s = stateOf(v);
    ASSERT_EQ(s->entryCount, 301u);  // with the label
    paintAll();
    const uint32_t page = static_cast<uint32_t>(s->perLine * s->lines);
    EXPECT_GE(itemCount(s->fileList), page);
    EXPECT_LE(itemCount(s->fileList), page + 4u * s->perLine);

    // Where an entry shows on the screen, the window system finds an item that stands for it, before and
    // after the list scrolled a few pages on.
    auto itemUnder = [&](uint32_t k) {
        const win::Control c = placedItem(*s, k);
        const win::Point o = win::absoluteOrigin(s->fileList);
        const int32_t x = o.x + s->fileList->x - s->fileList->scrollX + c.x + 4;
        const int32_t y = o.y + s->fileList->y - s->fileList->scrollY + c.y + 4;
        return entryNumber(*s, win::controlAtPoint(s->fileList, x, y));
    };
    EXPECT_EQ(itemUnder(s->cursor), 1u);
    for (int i = 0; i < 5; ++i) key(v, ScanRollUp);
    const uint32_t k = s->cursor;
    EXPECT_EQ(k, 1 + 5 * page);
    EXPECT_EQ(itemUnder(k), k);
    EXPECT_LE(itemCount(s->fileList), page + 4u * s->perLine);

    // And after a change of view, with its other cells.
    s->viewStyle = ViewStyle::Standard;
    layoutCells(*s);
    paintAll();
    EXPECT_EQ(itemUnder(k), k);
}

}  // namespace
}  // namespace kob::viewer::testing
