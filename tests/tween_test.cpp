#include "tweens/tween.h"

#include <gtest/gtest.h>

#include "support/probe.h"
#include "support/test_world.h"

using namespace tb;

namespace {

struct TweenTest : ::testing::Test {
    test::TestWorld w;
    Object& obj = w.world->create("Thing");
    Object& host = w.world->create("Host");
    test::Probe& probe = host.add<test::Probe>();

    void move(const Tween& t) { w.world->tweens().add(TweenKind::Move, obj, t, host.id()); }
    void rotate(const Tween& t) { w.world->tweens().add(TweenKind::Rotate, obj, t, host.id()); }
    void scale(const Tween& t) { w.world->tweens().add(TweenKind::Scale, obj, t, host.id()); }
    float x() const { return obj.position().x; }
};

TEST_F(TweenTest, LinearMoveHitsExactValuesAndCompletesOnce) {
    move({.x = 2.0f, .time = 0.5f, .ease = Ease::Linear, .onComplete = "Ping"});
    w.frame(15);
    EXPECT_NEAR(x(), 1.0f, 1e-4);
    EXPECT_TRUE(probe.calls.empty());
    w.frame(15);
    EXPECT_FLOAT_EQ(x(), 2.0f);
    ASSERT_EQ(probe.calls, std::vector<std::string>{"Ping"});
    w.frame(30);
    EXPECT_EQ(probe.calls.size(), 1u);
    EXPECT_EQ(w.world->tweens().size(), 0u);
}

TEST_F(TweenTest, AxesLeftOutKeepTheirValue) {
    obj.setPosition({0, 5, 3});
    move({.x = 1.0f, .time = 0.1f});
    w.frame(10);
    EXPECT_EQ(obj.position(), (Vec3{1, 5, 3}));
}

TEST_F(TweenTest, LoopRestartsAndPingPongReturns) {
    move({.x = 1.0f, .time = 0.5f, .ease = Ease::Linear, .loop = Loop::Loop, .onComplete = "Ping"});
    w.frame(45);  // 0.75 s: a quarter into the second run
    EXPECT_NEAR(x(), 0.5f, 1e-3);
    obj.setPosition({});
    w.world->tweens().stopAll(obj.id());
    move({.x = 1.0f, .time = 0.5f, .ease = Ease::Linear, .loop = Loop::PingPong});
    w.frame(45);  // there and halfway back
    EXPECT_NEAR(x(), 0.5f, 1e-3);
    w.frame(15);
    EXPECT_NEAR(x(), 0.0f, 1e-3);
    EXPECT_TRUE(probe.calls.empty()) << "looping requests never complete";
}

TEST_F(TweenTest, SpeedGivesDurationFromDistanceAtStart) {
    obj.setPosition({-1, 0, 0});
    move({.x = 2.0f, .speed = 1.5f, .ease = Ease::Linear, .onComplete = "Ping"});  // 3 units: 2 s
    w.frame(119);
    EXPECT_TRUE(probe.calls.empty());
    w.frame(1);
    EXPECT_EQ(probe.calls.size(), 1u);
    EXPECT_FLOAT_EQ(x(), 2.0f);
}

TEST_F(TweenTest, DelayedTweenTakesItsStartValueWhenItStarts) {
    move({.x = 4.0f, .time = 0.5f, .delay = 0.5f, .ease = Ease::Linear});
    w.frame(10);
    obj.setPosition({2, 0, 0});  // moved by something else during the delay
    w.frame(20);
    EXPECT_FLOAT_EQ(x(), 2.0f);
    w.frame(15);
    EXPECT_NEAR(x(), 3.0f, 1e-3);
}

TEST_F(TweenTest, NewerRequestReplacesRunningOneOfTheSameKindOnly) {
    move({.x = 10.0f, .time = 1.0f, .onComplete = "Ping"});
    scale({.x = 2.0f, .y = 2.0f, .time = 0.5f, .ease = Ease::Linear});
    w.frame(5);
    move({.x = -1.0f, .time = 0.5f, .ease = Ease::Linear});
    w.frame(60);
    EXPECT_FLOAT_EQ(x(), -1.0f);
    EXPECT_EQ(obj.localScale(), (Vec3{2, 2, 1}));
    EXPECT_TRUE(probe.calls.empty()) << "the replaced request never completes";
}

// The older request is still waiting out its delay when the newer one starts: it must never
// start after it, or the object jumps to wherever the older one begins from.
TEST_F(TweenTest, NewerRequestAlsoReplacesAnOlderOneStillWaiting) {
    move({.x = 17.0f, .time = 1.0f, .delay = 0.3f, .ease = Ease::Linear, .onComplete = "Ping"});
    w.frame(3);
    move({.x = 1.0f, .time = 1.0f, .ease = Ease::Linear, .onComplete = "Arrived"});
    float last = x(), largestStep = 0;
    for (int i = 0; i < 90; ++i) {
        w.frame(1);
        largestStep = std::max(largestStep, std::fabs(x() - last));
        last = x();
    }
    EXPECT_FLOAT_EQ(x(), 1.0f);
    EXPECT_LT(largestStep, 1.0f / 60 + 1e-4f) << "one move at a time, at the newer one's pace";
    EXPECT_EQ(probe.calls, std::vector<std::string>{"Arrived"});
}

// An older request whose delay runs out after a newer one started: whatever runs on the
// property then, the next request replaces it all and alone decides where the object ends.
TEST_F(TweenTest, ALaterRequestReplacesEverythingRunningOnThePropertyAfterALateOlderStart) {
    move({.x = 10.0f, .time = 2.0f, .delay = 0.5f, .onComplete = "Ping"});
    move({.x = -10.0f, .time = 5.0f, .onComplete = "Ping"});
    w.frame(45);  // both delays are over
    move({.x = 3.0f, .time = 0.2f, .ease = Ease::Linear});
    w.frame(2);
    EXPECT_EQ(w.world->tweens().countOn(obj.id()), 1);
    w.frame(200);
    EXPECT_FLOAT_EQ(x(), 3.0f);
    EXPECT_TRUE(probe.calls.empty()) << "the replaced requests never complete";
}

// Requests piled on one object in one frame, their delays out of order, a scale among them:
// each start replaces every older move, waiting or running, and never the scale or a newer move.
TEST_F(TweenTest, APileOfRequestsOnOneObjectLeavesTheNewestMoveAndTheScale) {
    move({.x = 1.0f, .time = 1.0f, .onComplete = "Ping"});
    move({.x = 2.0f, .time = 1.0f, .delay = 0.5f, .onComplete = "Ping"});
    scale({.x = 3.0f, .time = 0.5f, .delay = 0.1f, .ease = Ease::Linear, .onComplete = "Other"});
    for (int i = 0; i < 50; ++i) move({.x = 5.0f + static_cast<float>(i), .time = 1.0f, .delay = 0.8f});
    move({.x = -4.0f, .time = 0.5f, .delay = 0.2f, .ease = Ease::Linear, .onComplete = "Arrived"});
    w.frame(2);
    EXPECT_EQ(w.world->tweens().countOn(obj.id()), 54) << "nothing replaced before the newest starts";
    w.frame(12);  // 0.2 s: the newest move starts
    EXPECT_EQ(w.world->tweens().countOn(obj.id()), 2) << "the newest move and the scale";
    w.frame(60);
    EXPECT_FLOAT_EQ(x(), -4.0f);
    EXPECT_FLOAT_EQ(obj.localScale().x, 3.0f);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Other", "Arrived"}));
}

TEST_F(TweenTest, StopCancelsEveryRequestDelayedOnesIncluded) {
    move({.x = 1.0f, .time = 1.0f, .onComplete = "Ping"});
    rotate({.z = 90.0f, .time = 1.0f, .delay = 2.0f, .onComplete = "Ping"});
    w.frame(3);
    w.world->tweens().stopAll(obj.id());
    const Vec3 at = obj.position();
    w.frame(200);
    EXPECT_EQ(obj.position(), at);
    EXPECT_EQ(obj.localEulerAngles().z, 0.0f);
    EXPECT_TRUE(probe.calls.empty());
}

// Each object's tweens are found through its own chain; it must survive the engine
// compacting its storage and an object slot being handed to a new object.
TEST_F(TweenTest, ReplacingAndStoppingFindTheirTweensAfterCompactionAndSlotReuse) {
    move({.x = 10.0f, .time = 5.0f, .onComplete = "Ping"});
    for (int i = 0; i < 100; ++i) {
        Object& other = w.world->create("Other" + std::to_string(i));
        w.world->tweens().add(TweenKind::Move, other, {.x = 1.0f, .time = 0.05f}, host.id());
    }
    w.frame(10);  // the hundred end, and the storage is compacted
    move({.x = -1.0f, .time = 0.5f, .ease = Ease::Linear});
    EXPECT_EQ(w.world->tweens().countOn(obj.id()), 2);
    w.frame(40);
    EXPECT_FLOAT_EQ(x(), -1.0f);
    EXPECT_TRUE(probe.calls.empty()) << "the replaced request never completes";

    Object& doomed = w.world->create("Doomed");
    w.world->tweens().add(TweenKind::Move, doomed, {.x = 5.0f, .time = 5.0f, .delay = 1.0f}, host.id());
    const ObjectId old = doomed.id();
    w.world->destroy(doomed);
    w.frame(1);
    Object& heir = w.world->create("Heir");
    ASSERT_EQ(heir.id().index, old.index) << "the test needs the slot reused";
    EXPECT_EQ(w.world->tweens().countOn(heir.id()), 0);
    w.frame(120);
    EXPECT_EQ(heir.position(), (Vec3{0, 0, 0}));
}

// Mixed curves make the engine put its tweens in order of their mode; a request must still
// replace, stop and complete the very tweens of its object afterwards.
TEST_F(TweenTest, TweensRegroupedByCurveStillReplaceStopAndCompleteTheirOwn) {
    const Ease curves[] = {Ease::Linear, Ease::OutQuad, Ease::InOutSine, Ease::OutBounce};
    std::vector<Object*> crowd;
    for (int i = 0; i < 400; ++i) {
        Object& o = w.world->create("Crowd" + std::to_string(i));
        w.world->tweens().add(TweenKind::Move, o,
                              {.x = 1.0f, .time = 0.5f, .ease = curves[i % 4], .loop = Loop::PingPong}, host.id());
        crowd.push_back(&o);
    }
    move({.x = 2.0f, .time = 1.0f, .ease = Ease::Linear, .onComplete = "Ping"});
    scale({.x = 3.0f, .time = 0.5f, .ease = Ease::Linear, .onComplete = "Ping"});
    w.frame(30);
    move({.x = -1.0f, .time = 0.5f, .ease = Ease::Linear, .onComplete = "Ping"});
    w.world->tweens().stopAll(crowd[7]->id());
    const Vec3 stopped = crowd[7]->position();
    w.frame(40);
    EXPECT_FLOAT_EQ(x(), -1.0f);
    EXPECT_FLOAT_EQ(obj.localScale().x, 3.0f);
    EXPECT_EQ(probe.calls.size(), 2u) << "the scale and the second move; the replaced one never";
    EXPECT_EQ(crowd[7]->position(), stopped);
    EXPECT_EQ(w.world->tweens().countOn(crowd[8]->id()), 1);
    EXPECT_EQ(w.world->tweens().size(), 399u);
}

// A world-space move keeps going in world space when its object is put under a parent
// on the way.
TEST_F(TweenTest, AWorldMoveFollowsItsObjectIntoAParent) {
    move({.x = 2.0f, .y = 0.0f, .z = 0.0f, .time = 1.0f, .ease = Ease::Linear});
    w.frame(15);  // a quarter of a second in: x 0.5
    Object& parent = w.world->create("Parent");
    parent.setPosition({10, 0, 0});
    obj.setParent(&parent);
    w.frame(15);
    EXPECT_NEAR(x(), 1.0f, 1e-4) << "world x, not a local x under the parent";
    w.frame(40);
    EXPECT_FLOAT_EQ(x(), 2.0f);
}

// Neighbouring tweens of one curve and kind are stepped as a stretch: one among them that
// ends, one that waits, one in local space under a moved parent and one on a single axis must
// each still go their own way.
TEST_F(TweenTest, NeighboursSharingACurveKeepTheirOwnTiming) {
    Object& parent = w.world->create("Parent");
    parent.setPosition({10, 0, 0});
    std::vector<Object*> things;
    for (int i = 0; i < 6; ++i) things.push_back(&w.world->create("T" + std::to_string(i)));
    things[4]->setParent(&parent, false);
    auto add = [&](int i, Tween t) {
        w.world->tweens().add(TweenKind::Move, *things[static_cast<size_t>(i)], t, host.id());
    };
    const Tween base{.x = 1.0f, .y = 1.0f, .z = 1.0f, .time = 1.0f, .ease = Ease::Linear};
    add(0, base);
    add(1, {.x = 1.0f, .y = 1.0f, .z = 1.0f, .time = 0.25f, .ease = Ease::Linear, .onComplete = "Ping"});
    add(2, {.x = 1.0f, .y = 1.0f, .z = 1.0f, .time = 1.0f, .delay = 0.5f, .ease = Ease::Linear});
    add(3, base);
    add(4, {.x = 1.0f, .y = 1.0f, .z = 1.0f, .time = 1.0f, .ease = Ease::Linear, .local = true});
    add(5, {.x = 1.0f, .time = 1.0f, .ease = Ease::Linear});
    things[5]->setPosition({0, 7, 0});
    w.frame(30);  // half a second
    EXPECT_EQ(probe.calls, std::vector<std::string>{"Ping"});
    EXPECT_NEAR(things[0]->position().x, 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(things[1]->position().x, 1.0f);
    EXPECT_LT(things[2]->position().x, 0.02f) << "still waiting, or one frame under way";
    EXPECT_NEAR(things[3]->position().y, 0.5f, 1e-4);
    EXPECT_NEAR(things[4]->localPosition().x, 0.5f, 1e-4);
    EXPECT_NEAR(things[4]->position().x, 10.5f, 1e-4);
    EXPECT_EQ(things[5]->position().y, 7.0f);
    EXPECT_NEAR(things[5]->position().x, 0.5f, 1e-4);
    w.frame(62);
    EXPECT_FLOAT_EQ(things[0]->position().z, 1.0f);
    EXPECT_NEAR(things[2]->position().x, 1.0f, 1e-4);
    EXPECT_EQ(w.world->tweens().size(), 0u);
}

// Loops of one curve side by side turn round within their stretch, each at its own length,
// and must go on exactly as one alone would.
TEST_F(TweenTest, LoopsSideBySideTurnEachAtTheirOwnLength) {
    const float lengths[] = {0.25f, 0.3f, 0.5f, 0.7f, 1.0f};
    std::vector<Object*> movers;
    for (Loop loop : {Loop::PingPong, Loop::Loop})
        for (float length : lengths) {
            Object& o = w.world->create("Looper");
            w.world->tweens().add(TweenKind::Move, o, {.x = 1.0f, .time = length, .ease = Ease::Linear, .loop = loop},
                                  host.id());
            movers.push_back(&o);
        }
    for (int frame = 1; frame <= 150; ++frame) {
        w.frame();
        if (frame % 7 != 0) continue;
        const float t = static_cast<float>(frame) / 60;
        for (size_t k = 0; k < movers.size(); ++k) {
            const float length = lengths[k % 5], phase = std::fmod(t, 2 * length) / length;
            const float expected = k < 5 ? (phase <= 1 ? phase : 2 - phase) : std::fmod(phase, 1.0f);
            const float x = movers[k]->position().x;
            // At a turn the two sides of it are both right.
            EXPECT_TRUE(std::fabs(x - expected) < 2e-3f || std::fabs(std::fabs(x - expected) - 1) < 2e-3f)
                << "mover " << k << " at frame " << frame << ": " << x << ", not " << expected;
        }
    }
}

// Tweens standing alone are stepped a stretch at a time in vector loops; a tween on its own
// takes the full path one at a time. Each of a crowd must come out bit for bit as its twin,
// which a request left waiting on the same property keeps on the full path: through ends,
// loops turning round inside a batch, every kind and curve, and stretches longer than a batch.
TEST_F(TweenTest, ACrowdSteppedInStretchesMatchesTweensSteppedOneAtATime) {
    const Ease curves[] = {Ease::InOutQuad,  Ease::OutBounce,  Ease::OutBack, Ease::Linear,
                           Ease::InOutCubic, Ease::OutElastic, Ease::OutSine, Ease::InOutExpo};
    const float lengths[] = {0.25f, 0.5f, 0.7f, 1.3f, 2.0f, 0.0f};
    const Loop loops[] = {Loop::PingPong, Loop::None, Loop::Loop};
    struct Twin {
        Object *crowd, *alone;
        TweenKind kind;
    };
    std::vector<Twin> twins;
    for (int i = 0; i < 420; ++i) {
        // The first 300 share one curve and kind, so their stretch spans batches.
        const bool shared = i < 300;
        const TweenKind kind = shared ? TweenKind::Move : static_cast<TweenKind>(i % 3);
        const float goal = 0.37f * static_cast<float>(i % 17) - 2.5f;
        Tween t{.x = goal,
                .y = i % 4 == 1 ? std::optional<float>{} : -goal,
                .z = 0.5f,
                .time = lengths[i % 6] + (i % 5 == 0 && lengths[i % 6] > 0 ? 0.013f : 0.0f),
                .ease = shared ? Ease::InOutQuad : curves[i % 8],
                .loop = loops[i % 3]};
        Twin twin{&w.world->create("Crowd"), &w.world->create("Alone"), kind};
        for (Object* o : {twin.crowd, twin.alone}) {
            o->setPosition({0.1f * static_cast<float>(i % 7), 1, 0});
            o->setLocalEulerAngles({0, 0, 30.0f * static_cast<float>(i % 13)});
            w.world->tweens().add(kind, *o, t, host.id());
        }
        w.world->tweens().add(kind, *twin.alone, {.x = 99.0f, .delay = 1000}, host.id());
        twins.push_back(twin);
    }
    for (int frame = 1; frame <= 150; ++frame) {
        w.frame();
        for (size_t k = 0; k < twins.size(); ++k) {
            const Object &a = *twins[k].crowd, &b = *twins[k].alone;
            ASSERT_TRUE(a.position() == b.position() && a.localScale() == b.localScale() &&
                        a.localEulerAngles() == b.localEulerAngles())
                << "twin " << k << " at frame " << frame;
        }
    }
    for (const Twin& t : twins)
        EXPECT_EQ(w.world->tweens().countOn(t.crowd->id()) + 1, w.world->tweens().countOn(t.alone->id()));
}

TEST(TweenRotation, TurnsTheShorterWayWrappedOnce) {
    struct Case {
        float from, to, turn;
    } cases[] = {{0, 348.3f, -11.7f}, {0, -1080, -720}, {5, -15000, -14645}, {350, 10, 20},
                 {-5, -5, 0},         {0, 180, 180},    {90, -90, -180},     {720, 30, 30}};
    for (auto c : cases) EXPECT_NEAR(rotationTurn(c.from, c.to), c.turn, 1e-3) << c.from << " -> " << c.to;
}

TEST_F(TweenTest, RotationEndsAtTheWrappedAngleAndSpinsForever) {
    rotate({.z = 348.3f, .time = 0.2f, .ease = Ease::Linear, .onComplete = "Ping"});
    w.frame(12);
    EXPECT_NEAR(obj.eulerAngles().z, -11.7f, 1e-3);
    ASSERT_EQ(probe.calls.size(), 1u);
    // A looping spin to -1080 at 45 degrees a second: two turns in 16 s, forever.
    rotate({.z = -1080.0f, .speed = 45.0f, .ease = Ease::Linear, .loop = Loop::Loop});
    w.frame(60);
    EXPECT_NEAR(obj.eulerAngles().z, 360 - 11.7f - 45, 0.05);
    w.frame(16 * 60);
    EXPECT_EQ(w.world->tweens().countOn(obj.id()), 1);
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheNextFrame) {
    move({.x = 3.0f, .time = 0.0f, .onComplete = "Ping"});
    EXPECT_FLOAT_EQ(x(), 0.0f);
    w.frame();
    EXPECT_FLOAT_EQ(x(), 3.0f);
    EXPECT_EQ(probe.calls.size(), 1u);
}

// A receiver that destroys the tweened object in its own completion.
class Destroyer : public Script {
public:
    static constexpr const char* kTypeName = "Destroyer";
    void Done() {
        Object& t = find("Thing");
        world().destroy(t);
        moveTo(t, {.x = 9.0f, .time = 0.1f, .onComplete = "Done"});
    }
};

// A child put under an object already destroyed goes with it at the end of the frame; its
// tween must go too, or the next frame would write to a freed object.
TEST_F(TweenTest, AChildThatJoinsADestroyedParentTakesItsTweensAlong) {
    Object& doomed = w.world->create("Doomed");
    w.world->destroy(doomed);
    obj.setParent(&doomed);
    move({.x = 5.0f, .time = 1.0f});
    EXPECT_EQ(w.world->tweens().countOn(obj.id()), 1);
    w.frame(3);
    EXPECT_EQ(w.world->tryFind("Thing"), nullptr);
    EXPECT_EQ(w.world->tweens().size(), 0u);
}

TEST_F(TweenTest, DestroyingTheObjectInsideItsCompletionIsSafe) {
    w.registry.add<Destroyer>().op("Done", &Destroyer::Done);
    Object& killer = w.world->create("Killer");
    killer.add<Destroyer>();
    w.world->tweens().add(TweenKind::Move, obj, {.x = 1.0f, .time = 0.1f, .onComplete = "Done"}, killer.id());
    w.frame(30);
    EXPECT_EQ(w.world->tryFind("Thing"), nullptr);
    EXPECT_EQ(w.world->tweens().size(), 0u);
}

}  // namespace
