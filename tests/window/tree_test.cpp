// The window tree: creation defaults, ids, the far-heap reserve, destroy, z-order and lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/fixture.h"
#include "window/model.h"
#include "window/window.h"
#include "platform/machine/farheap.h"

namespace kob::win::testing {
namespace {

std::vector<std::pair<const Window*, Msg>>& messages() {
    static std::vector<std::pair<const Window*, Msg>> log;
    return log;
}

win::Reply logging(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    messages().push_back({w, m});
    return win::Reply::None;
}

int activations(const Window* w) {
    int n = 0;
    for (auto& [win, m] : messages()) n += win == w && m == Msg::Activate;
    return n;
}

class Tree : public WindowSystem {
protected:
    void SetUp() override {
        WindowSystem::SetUp();
        messages().clear();
    }
};

TEST_F(Tree, StartMakesScreenAndDesktop) {
    Window* s = screenRecord();
    Window* d = desktop();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(s->id, 0);
    EXPECT_EQ(s->parent, s);
    EXPECT_EQ(d->id, 1);
    EXPECT_EQ(d->parent, s);
    EXPECT_EQ(d->grid, GridCells);
    EXPECT_EQ(d->foreColour, 4);
    EXPECT_EQ(d->backColour, 4);
    EXPECT_EQ(frontChild(s), d);
    EXPECT_EQ(topLevelCount(), 0);
    EXPECT_EQ(nextWindowId(), 2);
    EXPECT_EQ(kob::mouse::doubleClickTime(), 200);
    EXPECT_FALSE(kob::text::functionKeyLineShown());
}

TEST_F(Tree, CreateFillsWindowAndClientRecord) {
    Window* w = make(40, 32, 100, 50, 2, 5, 15, 0, WindowFlag::None);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->id, 2);
    EXPECT_EQ(frameRect(*w), Rect::fromSize(38, 30, 104, 54));
    EXPECT_EQ(w->type, WindowType::None);
    EXPECT_EQ(static_cast<int>(WindowType::None), -1);
    EXPECT_EQ(w->frameStyle, FrameStyle::Movable);
    EXPECT_STREQ(w->title, "");
    EXPECT_EQ(w->restoreWidth, 100);
    EXPECT_EQ(w->restoreHeight, 50);
    EXPECT_EQ(w->maxWidth, 640);
    EXPECT_EQ(w->minWidth, 32);
    EXPECT_EQ(w->timerInterval, 10000u);
    EXPECT_EQ(w->handler, &nullHandler);
    Window* c = w->client;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(isClientRecord(c));
    EXPECT_FALSE(isClientRecord(w));
    EXPECT_EQ(c->id, w->id);
    EXPECT_EQ(c->parent, w);
    EXPECT_EQ(clientRect(*c), Rect::fromSize(0, 0, 100, 50));
    EXPECT_EQ(c->next, c);
    EXPECT_EQ(c->prev, c);
    EXPECT_EQ(c->client, nullptr);
    EXPECT_EQ(c->restoreWidth, 0);
    EXPECT_EQ(send(c, Msg::Paint), Reply::None);  // a client record's null handler
    // The new window is the front-most child, and nothing was drawn.
    EXPECT_EQ(frontChild(desktop()), w);
    EXPECT_TRUE(paintLog().empty());
}

TEST_F(Tree, GridAppliedAtCreation) {
    Window* w = make(13, 20, 100, 40, 0, -1, 15, GridCells);
    EXPECT_EQ(w->x, 8);
    EXPECT_EQ(w->y, 16);
    EXPECT_EQ(w->width, 104);
    EXPECT_EQ(w->height, 48);
    EXPECT_EQ(frameRect(*w), Rect::fromSize(8, 16, 104, 48));
    Window* columns = make(13, 21, 100, 40, 1, -1, 15, GridColumns);
    EXPECT_EQ(clientRect(*columns), Rect::fromSize(8, 21, 104, 40));
    EXPECT_EQ(frameRect(*columns), Rect::fromSize(7, 20, 106, 42));
}

TEST_F(Tree, IdCounterWrapsToTwo) {
    setNextWindowId(65535);
    Window* a = make(0, 0, 40, 40);
    Window* b = make(0, 0, 40, 40);
    EXPECT_EQ(a->id, 65535);
    EXPECT_EQ(b->id, 2);
    EXPECT_EQ(nextWindowId(), 3);
}

TEST_F(Tree, ChildSharingItsParentsIdAfterTheWrapIsNoClientRecord) {
    Window* parent = make(0, 0, 200, 200);
    setNextWindowId(parent->id);
    Window* child = make(10, 10, 50, 50, 0, -1, 7, 0, WindowFlag::None, parent);
    EXPECT_EQ(child->id, parent->id);
    EXPECT_FALSE(isClientRecord(child));
    EXPECT_EQ(destroyWindow(child), 0);
}

TEST_F(Tree, CreateRefusedBelowTheReserve) {
    kob::heap::setBudget(kob::heap::budget() - kob::heap::freeBytes() + WindowReserveBytes - 1);
    EXPECT_EQ(make(0, 0, 40, 40), nullptr);
    EXPECT_EQ(topLevelCount(), 0);
    kob::heap::setBudget(kob::heap::budget() + 1);
    EXPECT_NE(make(0, 0, 40, 40), nullptr);
}

TEST_F(Tree, TitledWindowStoresTitleAndStyle) {
    Window* w = createWindow(desktop(), {.x = 16, .y = 32, .width = 200, .height = 100, .foreColour = 0,
                                         .backColour = 15, .title = "Memory",
                                         .frameStyle = static_cast<FrameStyle>(0x26)});
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->title, "Memory");
    EXPECT_STREQ(w->client->title, "Memory");
    EXPECT_EQ(bitsOf(w->frameStyle), 0x26);
    EXPECT_EQ(bitsOf(w->client->frameStyle), 0x26);
}

TEST_F(Tree, DestroyRefusals) {
    Window* w = make(0, 0, 40, 40);
    EXPECT_EQ(destroyWindow(screenRecord()), -1);
    EXPECT_EQ(destroyWindow(desktop()), -1);
    EXPECT_EQ(destroyWindow(w->client), -1);
    EXPECT_EQ(destroyWindow(nullptr), -1);
    EXPECT_EQ(topLevelCount(), 1);
}

TEST_F(Tree, DestroyFrontSendsActivateToTheNextAndRepaintsOnlyItsArea) {
    Window* back = make(200, 100, 200, 200, 1, 0, 7);
    Window* front = make(80, 64, 160, 96, 1, 0, 15);
    setHandler(back, logging);
    setHandler(front, logging);
    paintLog().clear();
    const Rect area = frameRect(*front);
    EXPECT_EQ(destroyWindow(front), 0);
    EXPECT_EQ(activations(back), 1);
    EXPECT_EQ(frontChild(desktop()), back);
    EXPECT_EQ(topLevelCount(), 1);
    const Rect columns{area.left / 8 * 8, area.top, (area.right + 8) / 8 * 8 - 1, area.bottom};
    bool sawDesktopFill = false;
    for (const PaintRecord& r : paintLog()) {
        if (r.event == PaintEvent::Fill) {
            EXPECT_TRUE(columns.contains(r.area)) << r.area.left << "," << r.area.top;
            sawDesktopFill |= r.window == desktop();
        }
    }
    EXPECT_TRUE(sawDesktopFill);
}

TEST_F(Tree, DestroyBackMostActivatesTheClientRecordOnly) {
    Window* back = make(0, 0, 40, 40);
    Window* front = make(100, 0, 40, 40);
    setHandler(back, logging);
    setHandler(front, logging);
    EXPECT_EQ(destroyWindow(back), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Tree, DestroyFreesTheWholeSubtree) {
    const uint64_t before = kob::heap::freeBytes();
    Window* w = make(0, 0, 200, 200);
    Window* child = make(10, 10, 50, 50, 0, -1, 7, 0, WindowFlag::None, w);
    make(5, 5, 20, 20, 0, -1, 7, 0, WindowFlag::None, child);
    createControl(w, 0, 0, 10, 10);
    createControl(child->client, 0, 0, 10, 10);
    EXPECT_EQ(destroyWindow(w), 0);
    EXPECT_EQ(kob::heap::freeBytes(), before);
}

TEST_F(Tree, BringToFrontRepaintsAndActivates) {
    Window* a = make(0, 0, 100, 100, 1, 0, 7);
    Window* b = make(50, 50, 100, 100, 1, 0, 7);
    setHandler(a, logging);
    setHandler(b, logging);
    bringToFront(a);
    EXPECT_EQ(frontChild(desktop()), a);
    EXPECT_EQ(activations(a), 1);
    EXPECT_GE(count(PaintEvent::Paint, a), 1);
    messages().clear();
    bringToFront(a);  // already in front: nothing
    EXPECT_TRUE(messages().empty());
}

TEST_F(Tree, ModalFrontBlocksBringToFront) {
    Window* a = make(0, 0, 100, 100);
    Window* dialog = make(50, 50, 100, 100, 0, -1, 15, 0, WindowFlag::Modal);
    bringToFront(a);
    EXPECT_EQ(frontChild(desktop()), dialog);
    EXPECT_EQ(reorder(a, Reorder::Front), -1);
    sendToBack(dialog);
    EXPECT_EQ(frontChild(desktop()), dialog);
    EXPECT_EQ(reorder(dialog, Reorder::Back), -1);
}

TEST_F(Tree, SendToBackSkipsHiddenWindows) {
    Window* visible = make(0, 0, 100, 100);
    Window* hidden = make(0, 0, 100, 100, 0, -1, 15, 0, WindowFlag::Hidden);
    Window* front = make(50, 50, 100, 100);
    setHandler(visible, logging);
    setHandler(front, logging);
    sendToBack(front);
    EXPECT_EQ(frontChild(desktop()), visible);
    EXPECT_EQ(backChild(desktop()), hidden);
    EXPECT_EQ(activations(visible), 1);
}

TEST_F(Tree, SendToBackOfABackgroundWindowShowsWhatItCovered) {
    make(0, 0, 200, 200, 1, 0, 7);
    Window* middle = make(100, 100, 200, 200, 1, 0, 14);
    Window* front = make(400, 0, 100, 100, 1, 0, 15);
    setHandler(front, logging);
    setTarget(desktop(), TargetMode::FrameColumns);
    fullRepaint(desktop());
    ASSERT_EQ(screenMismatches(), 0);
    sendToBack(middle);  // the front window stays in front
    EXPECT_EQ(backChild(desktop()), middle);
    std::string where;
    EXPECT_EQ(screenMismatches(&where), 0) << where;
    EXPECT_EQ(activations(front), 0);
    Window* hidden = make(0, 0, 100, 100, 0, -1, 15, 0, WindowFlag::Hidden);
    reorder(front, Reorder::Front);
    paintLog().clear();
    sendToBack(hidden);  // never shown, so nothing to uncover
    EXPECT_TRUE(paintLog().empty());
}

TEST_F(Tree, SendToBackWithOnlyHiddenWindowsLeftEnds) {
    Window* a = make(0, 0, 100, 100, 0, -1, 15, 0, WindowFlag::Hidden);
    make(0, 0, 100, 100, 0, -1, 15, 0, WindowFlag::Hidden);
    Window* front = make(50, 50, 100, 100);
    sendToBack(front);  // the hidden ones go back behind it again; it must not cycle forever
    EXPECT_EQ(frontChild(desktop()), front);
    EXPECT_EQ(backChild(desktop()), a);
}

TEST_F(Tree, ReorderRules) {
    Window* a = make(0, 0, 40, 40);
    Window* b = make(0, 0, 40, 40);
    EXPECT_EQ(reorder(b, Reorder::Front), -1);  // already in front
    EXPECT_EQ(reorder(a, Reorder::Back), -1);   // already at the back
    EXPECT_EQ(reorder(a, Reorder::Front), 0);
    EXPECT_EQ(frontChild(desktop()), a);
    EXPECT_EQ(reorder(a, Reorder::Back), 0);
    EXPECT_EQ(backChild(desktop()), a);
    EXPECT_EQ(reorder(desktop(), Reorder::Back), -1);
    EXPECT_EQ(reorder(a->client, Reorder::Front), -1);
    EXPECT_TRUE(paintLog().empty());
}

TEST_F(Tree, FindByIdAndType) {
    Window* a = make(0, 0, 40, 40);
    Window* b = make(0, 0, 40, 40);
    a->type = WindowType::NextButton;
    b->type = WindowType::NextButton;
    EXPECT_EQ(findChildById(desktop(), a->id, 0), a);
    EXPECT_EQ(findChildById(desktop(), 999, 0), nullptr);
    EXPECT_EQ(findChildByType(desktop(), WindowType::NextButton, 0), b);  // from the front
    EXPECT_EQ(findChildByType(desktop(), WindowType::NextButton, 1), a);  // from the back
    EXPECT_EQ(findChildByType(desktop(), WindowType::NextPageButton, 1), nullptr);
    EXPECT_EQ(topLevelCount(), 2);
}

TEST_F(Tree, FlagOperations) {
    Window* w = make(0, 0, 40, 40);
    setFlags(w, WindowFlag::Hidden | WindowFlag::Modal);
    EXPECT_EQ(w->flags, WindowFlag::Hidden | WindowFlag::Modal);
    EXPECT_EQ(w->client->flags, WindowFlag::Hidden | WindowFlag::Modal);
    EXPECT_TRUE(testFlags(w, WindowFlag::Modal));
    EXPECT_TRUE(testFlags(w, WindowFlag::Modal | WindowFlag::Decorated));  // any of the bits
    clearFlags(w, WindowFlag::Modal);
    EXPECT_FALSE(testFlags(w, WindowFlag::Modal));
    EXPECT_EQ(w->client->flags, WindowFlag::Hidden);
    assignFlags(w, WindowFlag::Decorated);
    EXPECT_EQ(w->flags, WindowFlag::Decorated);
    EXPECT_EQ(w->client->flags, WindowFlag::Decorated);
    setFlags(nullptr, WindowFlag::Hidden);  // ignored
    EXPECT_FALSE(testFlags(nullptr, WindowFlag::Hidden));
    // The record fields keep the widths the desktop file stores.
    static_assert(sizeof(WindowFlag) == 2 && sizeof(FrameStyle) == 1 && sizeof(WindowType) == 2);
}

struct PlainState {
    static constexpr WindowType Type = WindowType::StatusLine;
    int value = 0;
};
struct OtherState {
    static constexpr WindowType Type = WindowType::CornerBox;
};

TEST_F(Tree, StateIsReachedOnlyThroughItsWindowType) {
    Window* w = make(0, 0, 40, 40);
    PlainState state{.value = 7};
    w->type = WindowType::StatusLine;
    setState(w, &state);
    ASSERT_EQ(stateOf<PlainState>(w), &state);
    EXPECT_EQ(stateOf<OtherState>(w), nullptr);  // the wrong record for this window
    w->type = WindowType::CornerBox;
    EXPECT_EQ(stateOf<PlainState>(w), nullptr);
    EXPECT_EQ(takeState<PlainState>(w), nullptr);
    w->type = WindowType::StatusLine;
    EXPECT_EQ(takeState<PlainState>(w), &state);
    EXPECT_EQ(stateOf<PlainState>(w), nullptr);
    EXPECT_EQ(stateOf<PlainState>(nullptr), nullptr);
}

// An owned record goes with its window, once, before the children it may still reach; a record taken
// back or given with setState stays the caller's.
struct OwnedState {
    static constexpr WindowType Type = WindowType::StatusLine;
    Window* child = nullptr;
    bool childThere = false;  // seen by the release: the child was still in the tree
};
std::vector<OwnedState*>& releasedStates() {
    static std::vector<OwnedState*> log;
    return log;
}
void releaseOwned(OwnedState* s) {
    releasedStates().push_back(s);
    s->childThere = s->child && s->child->parent && s->child->parent->client;
}

TEST_F(Tree, AdoptedStateIsFreedWithItsWindow) {
    releasedStates().clear();
    struct Case {
        const char* name;
        bool takeBack;   // takeState before the destroy
        bool byShutDown; // freed by the shut-down instead of a destroy
    };
    const Case cases[] = {{"destroy", false, false}, {"taken back", true, false}, {"shut-down", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        releasedStates().clear();
        Window* w = make(0, 0, 40, 40);
        w->type = WindowType::StatusLine;
        OwnedState state;
        state.child = make(4, 4, 8, 8, 0, -1, 15, 0, WindowFlag::None, w);
        adoptState<OwnedState, releaseOwned>(w, &state);
        ASSERT_EQ(stateOf<OwnedState>(w), &state);
        if (c.takeBack) {
            EXPECT_EQ(takeState<OwnedState>(w), &state);
        }
        if (c.byShutDown) {
            shutDownWindowSystem();
            ASSERT_EQ(startWindowSystem(4), 0);
        } else {
            EXPECT_EQ(destroyWindow(w), 0);
        }
        if (c.takeBack) {
            EXPECT_TRUE(releasedStates().empty());
        } else {
            ASSERT_EQ(releasedStates().size(), 1u);
            EXPECT_EQ(releasedStates()[0], &state);
            EXPECT_TRUE(state.childThere);
        }
    }
    // setState over an owned record hands it back: nothing is freed with the window.
    releasedStates().clear();
    Window* w = make(0, 0, 40, 40);
    w->type = WindowType::StatusLine;
    OwnedState owned, plain;
    adoptState<OwnedState, releaseOwned>(w, &owned);
    setState(w, &plain);
    EXPECT_EQ(destroyWindow(w), 0);
    EXPECT_TRUE(releasedStates().empty());
}

TEST_F(Tree, AdoptedRecordIsReleasedToTheHeap) {
    const uint64_t before = heap::usedBytes();
    Window* w = make(0, 0, 40, 40);
    w->type = WindowType::StatusLine;
    auto* s = allocateRecord<PlainState>();
    ASSERT_NE(s, nullptr);
    adoptState(w, s);
    EXPECT_EQ(destroyWindow(w), 0);
    EXPECT_EQ(heap::usedBytes(), before);
    adoptState(static_cast<Window*>(nullptr), allocateRecord<PlainState>());  // freed at once
    EXPECT_EQ(heap::usedBytes(), before);
}

TEST_F(Tree, ReferenceAnswersNullOnceTheWindowIsGone) {
    Window* top = make(0, 0, 100, 100);
    Window* child = make(10, 10, 20, 20, 0, -1, 15, 0, WindowFlag::None, top);
    const WindowRef topRef(top), childRef(child), none;
    EXPECT_EQ(topRef.get(), top);
    EXPECT_EQ(childRef.get(), child);  // found below the top level too
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(WindowRef(desktop()).get(), desktop());
    EXPECT_EQ(WindowRef(screenRecord()).get(), screenRecord());
    EXPECT_EQ(findWindowById(top->client->id), top);  // a client record is never the answer
    destroyWindow(top);
    EXPECT_EQ(topRef.get(), nullptr);
    EXPECT_EQ(childRef.get(), nullptr);
    EXPECT_FALSE(childRef);
}

TEST_F(Tree, LookupByIdKeepsTreeOrderWhenIdsRepeatAfterTheWrap) {
    Window* low = make(0, 0, 40, 40);
    setNextWindowId(static_cast<uint16_t>(low->id + 256));  // same lookup bucket, other id
    Window* high = make(0, 0, 40, 40);
    EXPECT_EQ(findWindowById(low->id), low);
    EXPECT_EQ(findWindowById(high->id), high);
    EXPECT_EQ(findWindowById(static_cast<uint16_t>(low->id + 512)), nullptr);

    // Three live windows share one id; tree order is front to back, a window before its children:
    // front, then high's child, then low at the back.
    setNextWindowId(low->id);
    Window* child = make(5, 5, 10, 10, 0, -1, 15, 0, WindowFlag::None, high);
    setNextWindowId(low->id);
    Window* front = make(0, 0, 40, 40);
    const WindowRef ref(low);
    EXPECT_EQ(ref.get(), front);
    EXPECT_EQ(destroyWindow(front), 0);
    EXPECT_EQ(ref.get(), child);
    EXPECT_EQ(destroyWindow(high), 0);  // takes its child with it
    EXPECT_EQ(ref.get(), low);
    EXPECT_EQ(destroyWindow(low), 0);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(findWindowById(DesktopId), desktop());
}

TEST_F(Tree, ValueSettersStoreOnlyValidValues) {
    Window* w = make(0, 0, 40, 40);
    setScrollAndMaximum(w, 16, -1, 300, -5);
    EXPECT_EQ(w->scrollX, 16);
    EXPECT_EQ(w->scrollY, 0);
    EXPECT_EQ(w->maxWidth, 300);
    EXPECT_EQ(w->maxHeight, 400);
    setMinimum(w, -1, 48);
    EXPECT_EQ(w->minWidth, 32);
    EXPECT_EQ(w->minHeight, 48);
    setRestoreRect(w, -10, 20, 31, 64);
    EXPECT_EQ(w->restoreX, -10);
    EXPECT_EQ(w->restoreY, 20);
    EXPECT_EQ(w->restoreWidth, 40);
    EXPECT_EQ(w->restoreHeight, 64);
}

TEST_F(Tree, ScrollBeyondSixteenBits) {
    Window* w = make(0, 0, 200, 200);
    setScrollAndMaximum(w, 0, 70000, -1, -1);
    Window* child = make(0, 70010, 50, 20, 0, -1, 7, 0, WindowFlag::None, w);
    EXPECT_EQ(absoluteOrigin(child).y, -70000);
    setTarget(child, TargetMode::Client);
    EXPECT_EQ(target().view, (Rect{0, 10, 49, 29}));
}

TEST_F(Tree, Broadcast) {
    Window* message = make(184, 176, 300, 48, 2, 11, 15, GridCells, WindowFlag::Hidden);
    Window* app = make(0, 0, 40, 40);
    setHandler(desktop(), logging);
    setHandler(message, logging);
    setHandler(app, logging);
    broadcast(Msg::ColoursChanged);
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[0].first, desktop());
    EXPECT_EQ(messages()[1].first, message);
    EXPECT_EQ(messages()[2].first, app);
}

win::Reply closeOnBroadcast(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    messages().push_back({w, m});
    if (m == Msg::Close) destroyWindow(w);
    return win::Reply::None;
}

TEST_F(Tree, BroadcastSurvivesHandlersDestroyingTheirWindow) {
    Window* a = make(0, 0, 40, 40);
    Window* b = make(50, 0, 40, 40);
    setHandler(a, closeOnBroadcast);
    setHandler(b, closeOnBroadcast);
    broadcast(Msg::Close);
    EXPECT_EQ(topLevelCount(), 0);
    EXPECT_EQ(messages().size(), 2u);
}

// Destroys its own window and the one in front of it, which the broadcast would reach next.
win::Reply closeSelfAndFrontNeighbour(Window* w, const win::Message& message) {
    const win::Msg m = message.code;
    messages().push_back({w, m});
    if (m != Msg::Close) return win::Reply::None;
    Window* neighbour = w->prev;
    destroyWindow(w);
    if (neighbour && !isClientRecord(neighbour)) destroyWindow(neighbour);
    return win::Reply::None;
}

TEST_F(Tree, BroadcastNeverReachesAWindowDestroyedOnTheWay) {
    Window* back = make(0, 0, 40, 40);
    Window* middle = make(50, 0, 40, 40);
    Window* front = make(100, 0, 40, 40);
    setHandler(back, closeSelfAndFrontNeighbour);  // takes the middle window with it
    setHandler(middle, closeOnBroadcast);
    setHandler(front, closeOnBroadcast);
    broadcast(Msg::Close);
    EXPECT_EQ(topLevelCount(), 0);
    ASSERT_EQ(messages().size(), 2u);  // the middle window never hears of it
    EXPECT_EQ(messages()[0].first, back);
    EXPECT_EQ(messages()[1].first, front);
}

TEST_F(Tree, ShutDownFreesEverything) {
    make(0, 0, 40, 40);
    shutDownWindowSystem();
    EXPECT_EQ(screenRecord(), nullptr);
    EXPECT_TRUE(kob::text::functionKeyLineShown());
    ASSERT_EQ(startWindowSystem(4), 0);
}

}  // namespace
}  // namespace kob::win::testing
