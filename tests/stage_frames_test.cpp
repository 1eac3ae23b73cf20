#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ads/mob_ads_network.h"
#include "shell/game_manager.h"
#include "stages/fram_cutting.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using namespace tb;
using nlohmann::json;
using test::expectAt;

namespace {

// ------------------------------------------------------------ the whole stage, played

TEST(StageFrames, ScenarioCutsFivePiecesInOrderAndLoadsAssembly) {
    const std::vector<json> lines = test::play("frames.txt", 3).lines;
    // The cut steps are direct calls of the move rule, so only completions and taps show.
    std::vector<std::string> steps;
    std::vector<json> dumped;
    int bursts = 0, errors = 0;
    for (const json& l : lines) {
        if (l["type"] == "message") steps.push_back(l["name"]);
        if (l["type"] == "dump") dumped.push_back(l);
        if (l["type"] == "particles" && l["name"] == "TaskP" && l["action"] == "play") ++bursts;
        if (l["type"] == "log" && l["level"] == "error") ++errors;
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "CutterD",     "First1Cutter",  "First2Cutter",   "First3Cutter",   "FirstCutterBack",
                         "SecondD",     "Second1Cutter", "Second2Cutter",  "Second3Cutter",  "SecnondCutterBack",
                         "ThirdD",      "Third1Cutter",  "Third2Cutter",   "Third3Cutter",   "ThirdCutterBack",
                         "FourD",       "Four1Cutter",   "Four2Cutter",    "FourCutterBack", "FiveD",
                         "Five1Cutter", "Five2Cutter",   "FiveCutterBack", "NextBtn",        "NextScene"}));
    EXPECT_EQ(bursts, 5);
    EXPECT_EQ(errors, 0);

    ASSERT_EQ(dumped.size(), 15u);
    // The miss: back at the park with the order the scene gave it, the arrow over it again.
    expectAt(dumped[0], 3.9328f, -0.2428f);
    EXPECT_EQ(dumped[0]["sort"], 20);
    expectAt(dumped[1], 4.1163f, 1.1583f);
    // Taken from the hand on entering the zone: on the start point, seen from above, held order kept.
    EXPECT_NEAR(dumped[2]["pos"][0].get<float>(), -2.2101f, 1e-4);
    EXPECT_EQ(dumped[2]["sprite"], "ari");
    EXPECT_EQ(dumped[2]["sort"], 50);
    // Each piece leaves with order 10; the cutter parks showing its side, straight.
    const struct {
        size_t piece;
        float px, py, cx, cy;
    } parked[] = {{3, -5.8873f, 0.794f, 3.9328f, -0.2428f},
                  {5, -0.9566f, 4.8754f, -3.3414f, 0.4271f},
                  {7, 1.7465f, -4.7546f, -3.3414f, 0.4271f},
                  {9, -2.3033f, -4.6836f, -3.3414f, 0.4271f},
                  {11, 2.1436f, 5.367f, 6.6394f, -0.3295f}};
    for (const auto& p : parked) {
        expectAt(dumped[p.piece], p.px, p.py);
        EXPECT_EQ(dumped[p.piece]["sort"], 10);
        expectAt(dumped[p.piece + 1], p.cx, p.cy);
        EXPECT_EQ(dumped[p.piece + 1]["sprite"], "side");
        EXPECT_EQ(dumped[p.piece + 1]["localRot"][2], 0.0);
    }
    expectAt(dumped[13], 3.7861f, 0.6429f);
    EXPECT_EQ(dumped[14]["tint"][3], 0.0) << "the arrow stays hidden after the last cut";
    for (const auto& c : dumped[12]["components"]) EXPECT_NE(c["type"], "Drag") << "the cutter is never armed again";

    std::vector<int> scenes;
    for (const json& l : lines)
        if (l["type"] == "scene") scenes.push_back(l["index"]);
    EXPECT_EQ(scenes, (std::vector<int>{3, 2}));
}

// ------------------------------------------------------------ the drag rules, in process

struct Frames : test::StageWorld {
    Frames() : StageWorld(3, 1.1f) {}  // the cutter has moved in and cut 1 is armed
    Object& cutter() { return obj("Cutter"); }
    Vec3 cutterAt() { return cutter().position(); }
    bool cutStarted() { return cutter().get<Sprite>()->frameName == "ari"; }
    void moveRuleAt(float x, float y) {
        cutter().setLocalPosition({x, y, 0});
        runMoveRule("Cutter");
    }
    static bool* flag(int n) {
        GameManager& g = GameManager::Instance();
        bool* flags[] = {&g.Cutter1, &g.Cutter2, &g.Cutter3, &g.Cutter4, &g.Cutter5};
        return flags[n - 1];
    }
    void armOnly(int n) {
        for (int k = 1; k <= 5; ++k) *flag(k) = k == n;
    }
};

TEST(StageFrames, StartsWithoutAnAdManagerAndClearsStaleFlags) {
    MobAdsNetwork::instance = nullptr;                     // this scene is the first one loaded: no menu, no ad manager
    for (int k = 1; k <= 5; ++k) *Frames::flag(k) = true;  // left over from an earlier play-through
    test::StageWorld w(3);
    w.frame();
    for (int k = 1; k <= 5; ++k) EXPECT_FALSE(*Frames::flag(k)) << "flag " << k;
    EXPECT_EQ(w.world->find("Cutter").get<Drag>(), nullptr);
    w.seconds(1.1f);
    EXPECT_TRUE(GameManager::Instance().Cutter1);
    EXPECT_FALSE(GameManager::Instance().Cutter2);
    for (const std::string& line : w.lines) EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
}

// Each zone's four bounds are exclusive: on a bound nothing starts, a hair inside it does.
TEST(StageFrames, ACutStartsOnlyStrictlyInsideItsArmedZone) {
    const struct {
        float xmin, xmax, ymin, ymax, startX, startY;
    } zones[] = {{-3.68f, -1.57f, -0.61f, 2.5f, -2.2101f, -0.1778f},
                 {-2.14f, 0.95f, -0.55f, 2.31f, 0.4050f, -0.1598f},
                 {0.03f, 4.0f, -2.8f, 0.07f, 0.2819f, -2.4702f},
                 {-3.48f, -0.24f, -2.96f, -0.03f, -3.1270f, -2.3371f},
                 {0.52f, 3.78f, -0.54f, 2.27f, 0.8334f, -0.0801f}};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("cut " + std::to_string(n));
        Frames g;
        const auto& z = zones[n - 1];
        const float mx = (z.xmin + z.xmax) / 2, my = (z.ymin + z.ymax) / 2;
        g.armOnly(n == 1 ? 2 : 1);  // another cut armed: the zone of this one is dead
        g.moveRuleAt(mx, my);
        EXPECT_FALSE(g.cutStarted());
        g.armOnly(n);
        for (Vec2 onBound : {Vec2{z.xmin, my}, Vec2{mx, z.ymin}, Vec2{z.xmax, my}, Vec2{mx, z.ymax}}) {
            g.moveRuleAt(onBound.x, onBound.y);
            EXPECT_FALSE(g.cutStarted()) << onBound.x << ", " << onBound.y;
            EXPECT_TRUE(*Frames::flag(n));
        }
        g.moveRuleAt(std::nextafter(z.xmin, z.xmax), std::nextafter(z.ymax, z.ymin));
        EXPECT_TRUE(g.cutStarted());
        EXPECT_FALSE(*Frames::flag(n)) << "the rule that starts a cut disarms it";
        EXPECT_EQ(g.cutter().localPosition(), (Vec3{z.startX, z.startY, 0}));
        EXPECT_EQ(g.world->find("Arrow").get<Sprite>()->color, kHidden);
    }
}

TEST(StageFrames, CrossingAZoneBetweenTwoMovesOrEnteringAnUnarmedOneStartsNothing) {
    Frames g;
    const Vec3 park = g.cutter().get<Drag>()->Pos;
    EXPECT_NEAR(park.x, 3.9328f, 1e-5);
    g.press(0, {3.9328f, -0.2428f});
    EXPECT_EQ(g.cutter().get<Sprite>()->sortingOrder, 50);
    EXPECT_NEAR(g.world->find("Arrow").position().x, -2.7303f, 1e-4) << "the arrow shows the start zone";
    g.move(0, {-4.5f, 1.0f});  // one event from the right of zone 1 to its left
    g.move(0, {1.7f, -1.4f});  // the middle of zone 3, which is not armed
    g.frame(10);
    EXPECT_FALSE(g.cutStarted());
    g.release(0);
    EXPECT_EQ(g.cutterAt(), park);
    EXPECT_EQ(g.cutter().get<Sprite>()->sortingOrder, 20);
    EXPECT_NEAR(g.world->find("Arrow").position().x, 4.1163f, 1e-4);
    EXPECT_TRUE(GameManager::Instance().Cutter1);
    // Still armed: the next try works, while the finger is still down.
    g.press(0, {3.9328f, -0.2428f});
    g.move(0, {-2.7f, 0.9f});
    EXPECT_TRUE(g.cutStarted());
    EXPECT_FALSE(GameManager::Instance().Cutter1);
}

TEST(StageFrames, TheCutterStaysAtFiftyAndTheNextArmRecordsIt) {
    Frames g;
    g.press(0, {3.9328f, -0.2428f});
    g.move(0, {-2.7f, 0.9f});
    g.release(0);  // finds no component: nothing goes back
    EXPECT_EQ(g.cutter().get<Sprite>()->sortingOrder, 50);
    // Pressed while it cuts, it takes no drag and keeps its course.
    g.seconds(1.5f);
    const Vec3 before = g.cutterAt();
    g.press(0, {before.x, before.y});
    g.move(0, {4, 2});
    g.release(0);
    EXPECT_NE(g.cutterAt(), (Vec3{4, 2, 0}));
    g.seconds(4.0f);  // the runs, the return and the arm of cut 2
    ASSERT_TRUE(GameManager::Instance().Cutter2);
    const Drag* armed = g.cutter().get<Drag>();
    ASSERT_NE(armed, nullptr);
    EXPECT_EQ(armed->Sort, 50);
    EXPECT_NEAR(armed->Pos.x, 3.9328f, 1e-5);
    EXPECT_NEAR(armed->Pos.y, -0.2428f, 1e-5);
    EXPECT_EQ(g.world->find("Piece3").get<Sprite>()->sortingOrder, 10);
    EXPECT_EQ(g.world->find("Piece2").get<Sprite>()->sortingOrder, 2) << "a piece not cut yet keeps its order";
    // Pressable again although the hand-over took its box collider.
    g.press(0, {3.9328f, -0.2428f});
    EXPECT_NEAR(g.world->find("Arrow").position().x, -0.5f, 1e-4);
}

// A hand resting on the glass: the finger that made cut 1 stays down, and a second finger
// takes the re-armed cutter to the next outline.
TEST(StageFrames, ASecondFingerTakesTheReArmedCutterWhileTheFirstRests) {
    std::string script = "wait 1.2\npress 1 3.9328 -0.2428\n";
    auto moves = [&](int finger, float x0, float y0, float x1, float y1) {
        for (int k = 1; k <= 30; ++k) {
            const float f = static_cast<float>(k) / 30;
            script += "move " + std::to_string(finger) + " " + std::to_string(x0 + (x1 - x0) * f) + " " +
                      std::to_string(y0 + (y1 - y0) * f) + "\n";
        }
    };
    moves(1, 3.9328f, -0.2428f, -2.7f, 0.9f);
    script += "wait 6.5\npress 2 3.9328 -0.2428\n";
    moves(2, 3.9328f, -0.2428f, -0.6f, 0.9f);
    script += "release 2\nwait 1.5\nrelease 1\n";
    RunOptions o;
    o.contentDir = TB_CONTENT_DIR;
    o.scene = 3;
    o.traceMessages = true;
    const test::Trace trace{test::runLines(script, o)};
    const auto steps = trace.steps("FramCutting");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Second1Cutter"), steps.end()) << "cut 2 never started";
}

}  // namespace
