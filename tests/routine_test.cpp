#include <gtest/gtest.h>

#include "support/test_world.h"

using namespace tb;

namespace {

// Writes the frame on which each step of its routine ran.
class Stepper : public Component {
public:
    static constexpr const char* kTypeName = "Stepper";
    std::vector<std::string> seen;
    void note(const std::string& what) { seen.push_back(what + "@" + std::to_string(world().frameCount())); }
    Routine Waits() {
        note("start");
        co_await seconds(0.0f);
        note("zero");
        co_await seconds(0.1f);
        note("game");
        co_await realSeconds(0.05f);
        note("real");
        co_await nextFrame();
        note("next");
        co_await endOfFrame();
        note("end");
    }
    Routine Child() {
        co_await seconds(0.05f);
        note("child");
    }
    Routine Parent() {
        note("parent");
        co_await Child();
        note("after child");
    }
    // Starts its routine from its own update on this frame, as a stage's step does.
    uint64_t startOnFrame = 0;
    void update() override {
        if (world().frameCount() == startOnFrame) startRoutine(Waits());
    }
    Routine Forever() {
        for (;;) {
            co_await nextFrame();
            note("tick");
        }
    }
};

// Counts the frames its routine resumed on into a counter that outlives it.
class Ticker : public Component {
public:
    static constexpr const char* kTypeName = "Ticker";
    int* ticks = nullptr;
    Routine Forever() {
        for (;;) {
            co_await nextFrame();
            ++*ticks;
        }
    }
};

// Takes the Ticker off its object from its update on one frame.
class Remover : public Component {
public:
    static constexpr const char* kTypeName = "Remover";
    Object* target = nullptr;
    uint64_t onFrame = 0;
    void update() override {
        if (world().frameCount() == onFrame) target->remove<Ticker>();
    }
};

struct RoutineTest : ::testing::Test {
    test::TestWorld w;
    Object& obj = w.world->create("Runner");
    Stepper& s = obj.add<Stepper>();
};

TEST_F(RoutineTest, EveryWaitLastsAtLeastOneFrameAndKeepsItsClock) {
    w.frame();
    s.startRoutine(s.Waits());  // started between frames 1 and 2
    w.frame(20);
    EXPECT_EQ(s.seen, (std::vector<std::string>{"start@1", "zero@2", "game@8", "real@11", "next@12", "end@12"}));
    EXPECT_EQ(w.world->routineCount(), 0u);
}

// Started while a frame runs, a wait of no time still waits for the next frame, and every
// later wait keeps the same pace as one started between frames.
TEST_F(RoutineTest, AZeroWaitStartedInsideAFrameResumesOnTheNextFrame) {
    s.startOnFrame = 3;
    w.frame(20);
    EXPECT_EQ(s.seen, (std::vector<std::string>{"start@3", "zero@4", "game@10", "real@13", "next@14", "end@14"}));
}

TEST_F(RoutineTest, GameTimeWaitsStopWhilePausedRealTimeWaitsDoNot) {
    s.startRoutine(s.Waits());
    w.frame(2);  // "zero" done, now waiting 0.1 s of game time
    w.world->setPaused(true);
    w.frame(30);
    EXPECT_EQ(s.seen.size(), 2u);
    w.world->setPaused(false);
    w.frame(6);
    EXPECT_EQ(s.seen.size(), 3u);
}

TEST_F(RoutineTest, AwaitedChildRunsToItsEndFirst) {
    s.startRoutine(s.Parent());
    w.frame(10);
    EXPECT_EQ(s.seen, (std::vector<std::string>{"parent@0", "child@3", "after child@3"}));
}

TEST_F(RoutineTest, RoutinesEndWithTheirComponentOrDeactivation) {
    s.startRoutine(s.Forever());
    w.frame(3);
    obj.setActive(false);
    obj.setActive(true);
    w.frame(3);
    EXPECT_EQ(s.seen.size(), 3u) << "a deactivated object's routine never comes back";
    s.startRoutine(s.Forever());
    w.frame(2);
    obj.remove<Stepper>();
    w.frame(5);
    EXPECT_EQ(w.world->routineCount(), 0u);
}

// A child put under an object already destroyed goes with it at the end of the frame; its
// routines and its components still waiting to start must go too, or later frames would
// reach a freed component.
TEST_F(RoutineTest, AChildThatJoinsADestroyedParentTakesItsRoutinesAndStartsAlong) {
    Object& doomed = w.world->create("Doomed");
    w.frame();
    w.world->destroy(doomed);
    obj.setParent(&doomed);
    s.startRoutine(s.Forever());
    obj.add<Stepper>().setEnabled(false);  // waits to start until enabled
    w.frame(3);
    EXPECT_EQ(w.world->tryFind("Runner"), nullptr);
    EXPECT_EQ(w.world->routineCount(), 0u);
}

// Removed in the middle of a frame, a component runs nothing more: neither its routine due
// later in that frame nor its delayed call due then.
TEST_F(RoutineTest, AComponentRemovedInAFrameRunsNothingMoreInIt) {
    w.registry.add<Ticker>();  // no operations: a call that ran would be reported
    int ticks = 0;
    auto& ticker = obj.add<Ticker>();
    ticker.ticks = &ticks;
    auto& remover = w.world->create("Remover").add<Remover>();
    remover.target = &obj;
    remover.onFrame = 3;
    ticker.startRoutine(ticker.Forever());
    w.frame(2);
    w.world->invoke(ticker, "Nope", 0);  // due on frame 3
    const int before = ticks;
    w.frame(2);
    EXPECT_EQ(ticks, before);
    EXPECT_EQ(w.world->routineCount(), 0u);
    EXPECT_FALSE(w.logged("error: Delayed call \"Nope\" has no receiver on \"Runner\""));
}

TEST_F(RoutineTest, DelayedCallRunsOnceAfterItsTime) {
    w.registry.add<Stepper>();  // no operations: the call is reported
    w.world->invoke(s, "Nope", 0.1f);
    w.frame(10);
    EXPECT_TRUE(w.logged("error: Delayed call \"Nope\" has no receiver on \"Runner\""));
}

}  // namespace
