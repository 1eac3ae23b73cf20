/*
 * Plays the roofing stage, in which four parts are dragged one after another onto their places on
 * the house. One test replays a whole scenario and reads the trace it leaves; the others hold a
 * live world, move a finger in it and look at the objects after chosen frames. Placing a part is
 * what brings in the next, so the parts must go in order from 1 to 4, and the Next button follows
 * the fourth.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "effects/effects.h"
#include "stages/roof.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using nlohmann::json;
using namespace tb;
using test::expectAt;
using test::has;

namespace {

TEST(RoofingStage, ScenarioPlaysFromTheFlyInToTheWindowsScene) {
    const test::Trace t = test::play("roofing.txt", 6).untilNextScene();
    const auto& lines = t.lines;

    std::vector<std::string> steps;
    int bursts = 0, chimes = 0;
    for (auto& l : lines) {
        if (l["type"] == "message" && l["target"] == "Roof") steps.push_back(l["name"]);
        // Two kinds of trace line carry this name and action: particle lines count as bursts, the
        // rest as chimes. The lookups use value() with a default because not every line need have
        // these keys, and reading a missing key with [] from a const json is undefined.
        if (l.value("name", "") == "TaskP" && l.value("action", "") == "play")
            (l["type"] == "particles" ? bursts : chimes)++;
        if (l["type"] == "log" && l["level"] == "error") ADD_FAILURE() << l.dump();
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"P1D", "P2D", "P3D", "P4D", "NextScene"}));
    EXPECT_EQ(bursts, 4);
    EXPECT_EQ(chimes, 4);

    // Part 1 lands 1.6 s in; it rocks and can be taken.
    const auto part1 = t.dumps("PartS1");
    // One dump each for landed, returned and placed; the checks below index all three, so a wrong
    // count must end the test here.
    ASSERT_EQ(part1.size(), 3u);
    expectAt(part1[0], 3.2640f, -2.3820f, "part 1 landed");
    EXPECT_TRUE(has(part1[0], "ButtonEffect") && has(part1[0], "Drag"));
    // Let go beside the house: back where it lay, at its own sorting order, rocking again.
    expectAt(part1[1], 3.2640f, -2.3820f, "part 1 returned");
    EXPECT_EQ(part1[1]["sort"], 20);
    EXPECT_EQ(part1[1]["localRot"][2], 0.0);
    EXPECT_TRUE(has(part1[1], "ButtonEffect"));
    const auto target1 = t.dumps("Part1");
    EXPECT_EQ(target1[0]["tint"][3], 0.0) << "the faint place goes again on a miss";
    // Placed: hidden under "Bg", never touchable again, and its target shows in its place.
    EXPECT_EQ(part1[2]["parent"], "Bg");
    EXPECT_EQ(part1[2]["tint"][3], 0.0);
    EXPECT_FALSE(has(part1[2], "Drag") || has(part1[2], "BoxCollider"));
    EXPECT_EQ(target1[1]["tint"][3], 1.0);
    expectAt(target1[1], -4.7f, 1.25f, "target 1 on the house");

    expectAt(t.dumps("PartS2")[0], 2.9152f, -2.3620f, "part 2 landed");
    expectAt(t.dumps("PartS3")[0], 1.9958f, -1.6521f, "part 3 landed");
    expectAt(t.dumps("PartS4")[0], 2.5023f, -2.1025f, "part 4 landed");
    expectAt(t.dumps("NextBtn")[0], 3.7861f, 0.6429f, "Next button in");
    EXPECT_EQ(t.dumps("Bg")[0]["children"], 4);

    ASSERT_EQ(lines.back()["type"], "scene");
    EXPECT_EQ(lines.back()["index"], 7);
}

// The roofing scene itself, driven frame by frame.
struct Roofing : test::StageWorld {
    // Landing takes 1.6 s, so 1.7 s leaves a tenth of a second to spare.
    Roofing() : StageWorld(6, 1.7f) {}  // part 1 has landed and is armed
    static std::string part(int n) { return "PartS" + std::to_string(n); }
    static std::string target(int n) { return "Part" + std::to_string(n); }
    // This overload hides the base one of the same name, so the base call has to be qualified; the
    // same holds for placed() below.
    void carry(int n, Vec2 to) { StageWorld::carry(part(n), to); }
    bool placed(int n) { return StageWorld::placed(part(n)); }
    // carry() leaves finger 0 down at the target, so the release belongs here. Without the wait
    // after it, the next part would still be flying when the following call tries to take it.
    void place(int n) {
        carry(n, at(target(n)));
        release(0);
        seconds(0.6f);  // the next part flies in
    }
};

TEST(RoofingStage, APartOnAnotherPartsTargetStaysUnplacedAndGoesBack) {
    Roofing g;
    Object& part = g.obj("PartS1");
    const Vec3 rest = part.localPosition();
    // The same part misses three times in a row, so each release must bring it fully back before
    // the next carry can pick it up.
    for (int other = 2; other <= 4; ++other) {
        g.carry(1, g.at("Part" + std::to_string(other)));
        EXPECT_FALSE(g.placed(1)) << "on target " << other;
        // 141 / 255 is about 0.55: visible, but well short of the opaque 1 of a placed part.
        EXPECT_EQ(g.obj("Part1").get<Sprite>()->color.a, 141.0f / 255.0f) << "its own place shows faint";
        EXPECT_EQ(g.obj("Part" + std::to_string(other)).get<Sprite>()->color.a, 0.0f);
        g.release(0);
        EXPECT_EQ(part.localPosition(), rest);
    }
    EXPECT_EQ(g.bursts, 0);
    EXPECT_EQ(g.obj("PartS2").get<Drag>(), nullptr) << "part 2 waits for part 1";
    EXPECT_GT(g.obj("PartS2").position().x, 9.0f);
}

TEST(RoofingStage, PressStraightensThePartAndAMissRestartsItsRocking) {
    Roofing g;
    Object& part = g.obj("PartS1");
    g.press(0, g.at("PartS1"));
    EXPECT_EQ(part.get<ButtonEffect>(), nullptr);
    EXPECT_EQ(part.localEulerAngles(), (Vec3{0, 0, 0}));
    EXPECT_EQ(part.get<Sprite>()->sortingOrder, 50);
    g.move(0, {-1, 0});
    g.frame(10);
    EXPECT_EQ(part.localEulerAngles(), (Vec3{0, 0, 0})) << "held, it does not rock";
    g.release(0);
    EXPECT_EQ(part.localPosition(), (Vec3{3.2640f, -2.3820f, 0}));
    EXPECT_EQ(part.get<Sprite>()->sortingOrder, 20);
    EXPECT_EQ(part.localScale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(g.obj("Part1").get<Sprite>()->color.a, 0.0f);
    ASSERT_NE(part.get<ButtonEffect>(), nullptr);
    // The restarted rocking begins from angle 0, so it needs some frames before a tilt can be
    // read.
    g.frame(10);
    EXPECT_NE(part.localEulerAngles().z, 0.0f) << "rocking again";
}

TEST(RoofingStage, EachPartIsPlacedOnceAndTheNextButtonComesOnce) {
    Roofing g;
    for (int n = 1; n <= 3; ++n) g.place(n);
    // The last part enters its window and the finger lingers there: one hand-over only.
    g.carry(4, g.at("Part4"));
    // Twenty frames at rest and one more move on the target give a repeated hand-over every chance
    // to show, as a fifth burst.
    g.frame(20);
    g.move(0, g.at("Part4"));
    g.release(0);
    EXPECT_TRUE(g.placed(4));
    EXPECT_EQ(g.bursts, 4);
    g.seconds(0.6f);
    const Vec3 next = g.obj("NextBtn").position();
    EXPECT_NEAR(next.x, 3.7861f, 1e-4);
    EXPECT_NEAR(next.y, 0.6429f, 1e-4);
    EXPECT_EQ(g.obj("Bg").childCount(), 4);
    // Nothing placed answers a finger any more.
    for (int n = 1; n <= 4; ++n) {
        g.press(0, g.at("Part" + std::to_string(n)));
        g.release(0);
    }
    EXPECT_EQ(g.bursts, 4);
    EXPECT_EQ(g.world->sceneIndex(), 6);
}

}  // namespace
