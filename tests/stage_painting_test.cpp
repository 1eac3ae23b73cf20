#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "stages/paint.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using namespace tb;
using nlohmann::json;
using test::expectAt;

namespace {

// ------------------------------------------------------------ the whole stage, played

TEST(StagePainting, ScenarioPaintsInTwoGoesAndLoadsRoofing) {
    const std::vector<json> lines = test::play("painting.txt", 5).lines;
    std::vector<std::string> steps;
    std::vector<json> dumped;
    std::vector<int> scenes;
    int removes = 0, bursts = 0;
    for (const json& l : lines) {
        if (l["type"] == "message") steps.push_back(l["name"]);
        if (l["type"] == "dump") dumped.push_back(l);
        if (l["type"] == "scene") scenes.push_back(l["index"]);
        if (l["type"] == "particles" && l["name"] == "TaskP" && l["action"] == "play") ++bursts;
        if (l["type"] == "log") {
            EXPECT_EQ(l["text"], "Remove");
            EXPECT_EQ(l["level"], "info");
            ++removes;
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"BrushD", "NextBtn", "NextScene"}));
    EXPECT_EQ(removes, 201) << "a full painting from alpha 1";
    EXPECT_EQ(bursts, 1);
    ASSERT_EQ(dumped.size(), 8u);
    // After the first go: part faded, the brush back at its rest with its own order, the arrow on it.
    const float halfway = dumped[0]["tint"][3].get<float>();
    EXPECT_GT(halfway, 0.3f);
    EXPECT_LT(halfway, 0.7f);
    expectAt(dumped[1], -4.3176f, -2.2589f);
    EXPECT_EQ(dumped[1]["sort"], 20);
    expectAt(dumped[2], -3.9186f, -1.4910f);
    // Done: the house clear, the brush untouchable where the finger left it, the arrow hidden.
    EXPECT_LE(dumped[3]["tint"][3].get<float>(), 0.0f);
    EXPECT_EQ(dumped[4]["components"].size(), 1u);
    EXPECT_EQ(dumped[5]["tint"][3], 0.0);
    expectAt(dumped[6], -6.6360f, -1.3270f);
    expectAt(dumped[7], 3.7861f, 0.6429f);
    EXPECT_EQ(scenes, (std::vector<int>{5, 6}));
}

// ------------------------------------------------------------ the drag rules, in process

struct Painting : test::StageWorld {
    Painting() : StageWorld(5, 1.6f) {}  // the brush has arrived and can be picked up
    Object& brush() { return obj("Brush"); }
    float alpha() { return world->find("House1").get<Sprite>()->color.a; }
    long removes() const { return std::count(lines.begin(), lines.end(), "info: Remove"); }
    bool done() { return brush().get<Drag>() == nullptr; }
    void moveRuleAt(float x, float y) {
        brush().setPosition({x, y, 0});
        runMoveRule("Brush");
    }
};

TEST(StagePainting, OnlyMovesStrictlyInsideTheHouseFade) {
    Painting g;
    for (Vec2 border : {Vec2{-2.8f, 0}, Vec2{0, -2.5f}, Vec2{3.0f, 0}, Vec2{0, 2.27f}, Vec2{-5, 0}, Vec2{0, 3}}) {
        g.moveRuleAt(border.x, border.y);
        EXPECT_EQ(g.alpha(), 1.0f) << border.x << ", " << border.y;
    }
    EXPECT_EQ(g.removes(), 0);
    g.moveRuleAt(std::nextafter(3.0f, 0.0f), std::nextafter(-2.5f, 0.0f));
    EXPECT_EQ(g.alpha(), 1.0f - 0.005f);
    EXPECT_EQ(g.removes(), 1);
}

TEST(StagePainting, AFullPaintingTakes201FadesAndTheNextMoveFinishes) {
    Painting g;
    g.world->find("House1").get<Sprite>()->color = {0.4f, 0.8f, 0.2f, 1};  // any colour goes white
    while (!g.done() && g.removes() < 500) g.moveRuleAt(0.5f, 0.5f);
    EXPECT_EQ(g.removes(), 201);
    EXPECT_LT(g.alpha(), 0.0f);
    const Color c = g.world->find("House1").get<Sprite>()->color;
    EXPECT_EQ((Color{c.r, c.g, c.b, 1}), kShown);
    EXPECT_EQ(g.world->find("Arrow").get<Sprite>()->color, kHidden);
    EXPECT_EQ(g.brush().get<BoxCollider>(), nullptr);
    g.seconds(1.1f);
    EXPECT_NEAR(g.brush().position().x, -6.6360f, 1e-4);
}

TEST(StagePainting, AHouseAlreadyClearFinishesOnTheFirstMoveInside) {
    for (float start : {0.0f, -0.2f}) {
        Painting g;
        g.world->find("House1").get<Sprite>()->color.a = start;
        g.press(0, {-4.3176f, -2.2589f});
        g.move(0, {-4, 0});
        EXPECT_FALSE(g.done()) << "outside the house nothing happens";
        g.move(0, {0, 0});
        EXPECT_TRUE(g.done()) << start;
        EXPECT_EQ(g.removes(), 0);
        EXPECT_EQ(g.alpha(), start);
    }
}

// The brush swishes once a stroke, however many moves make it: held on the house for a
// second, a move every frame, it is heard about three times, not sixty.
TEST(StagePainting, TheBrushSwishesOnceAStrokeNotOnEveryMove) {
    Painting g;
    int swishes = 0;
    g.world->onEffect = [&swishes](const EffectEvent& e) { swishes += e.name == "Cue brush"; };
    g.press(0, {-4.3176f, -2.2589f});
    g.move(0, {0, 0});
    g.seconds(1);
    EXPECT_GE(swishes, 2);
    EXPECT_LE(swishes, 4);
}

TEST(StagePainting, ReleaseKeepsTheFadeAndRestoresPlaceAndOrderButNotScale) {
    Painting g;
    const Vec3 rest = g.brush().localPosition();
    g.press(0, {-4.3176f, -2.2589f});
    EXPECT_EQ(g.brush().get<Sprite>()->sortingOrder, 50);
    EXPECT_NEAR(g.world->find("Arrow").position().x, -0.0849f, 1e-4) << "the arrow shows the house";
    g.move(0, {0, 0});
    g.frame(19);  // held still: every frame is a move
    EXPECT_EQ(g.removes(), 20);
    g.brush().setLocalScale({1.5f, 1.5f, 1});
    g.release(0);
    const float kept = g.alpha();
    EXPECT_EQ(g.brush().localPosition(), rest);
    EXPECT_EQ(g.brush().get<Sprite>()->sortingOrder, 20);
    EXPECT_EQ(g.brush().localScale(), (Vec3{1.5f, 1.5f, 1}));
    EXPECT_NEAR(g.world->find("Arrow").position().x, -3.9186f, 1e-4);
    g.frame(30);
    EXPECT_EQ(g.alpha(), kept);
    // The next hold carries on from there; once done the brush cannot be taken again.
    g.press(0, {-4.3176f, -2.2589f});
    g.move(0, {1, 1});
    g.frame(200);
    EXPECT_TRUE(g.done());
    EXPECT_EQ(g.removes(), 201);
    g.release(0);
    g.seconds(0.3f);
    const Vec3 leaving = g.brush().position();
    g.press(0, {leaving.x, leaving.y});
    g.move(0, {0, 0});
    g.release(0);
    EXPECT_EQ(g.world->find("Arrow").get<Sprite>()->color, kHidden);
    EXPECT_EQ(g.removes(), 201);
}

}  // namespace
