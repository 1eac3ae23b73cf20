// The digging and filling scene, played from its scenario, and played again from the start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/components.h"
#include "effects/effects.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using nlohmann::json;
using namespace tb::test;

namespace {

TEST(DiggingStage, ScenarioRunsTheThreeTrucksInOrderAndLoadsTreeCutting) {
    const Trace t = play("digging.txt", 8);
    // Early taps, taps on buttons not offered and a second tap on Btn1 leave no trace here.
    const std::vector<std::string> expected = {"MudTruck",   "BackRotate",    "MudScale",    "BackRotate2",
                                               "TruckBack",  "SecondTruckAl", "RollerTruck", "Truck2M",
                                               "Truck2B",    "LastTruck",     "CementTruck", "CementScale",
                                               "TruckBack2", "BoxBack",       "NextBtn",     "NextScene"};
    EXPECT_EQ(t.steps("DigFilling"), expected);
    // Each truck's engine sounds from its call until it has parked out of view.
    EXPECT_EQ(t.stepsAndSounds("DigFilling", "truckreverse"),
              (std::vector<std::string>{"MudTruck",      "play", "BackRotate",  "MudScale", "BackRotate2", "TruckBack",
                                        "SecondTruckAl", "stop", "RollerTruck", "play",     "Truck2M",     "Truck2B",
                                        "LastTruck",     "stop", "CementTruck", "play",     "CementScale", "TruckBack2",
                                        "BoxBack",       "stop", "NextBtn",     "NextScene"}));

    expectAt(t.dump("Truck1"), -5.6f, -1.4f, "mud truck at the plot");
    // The body of the truck tips with its load: the mud layer is its child.
    EXPECT_NEAR(t.dump("TruckPart1", 1)["rot"][2].get<float>(), -58.6f, 1e-3);
    EXPECT_NEAR(t.dump("MudLayer", 0)["rot"][2].get<float>(), -58.6f, 1e-3);
    // The heap grows to (1, 1) and keeps the z scale of 0 it started with.
    const json& mud = t.dump("Mud", 1);
    EXPECT_EQ(mud["scale"], json::array({1.0, 1.0, 0.0}));
    EXPECT_EQ(t.dump("MudLayer", 1)["scale"][0], 0.0);

    // Part way through the fade, then after it: opaque rolled ground, the heap gone, both white.
    EXPECT_GT(alpha(t.dump("RollerEffect", 0)), 0);
    EXPECT_LT(alpha(t.dump("RollerEffect", 0)), 1);
    const float rolled = alpha(t.dump("RollerEffect", 1)), heap = alpha(t.dump("Mud", 3));
    EXPECT_GE(rolled, 1);
    EXPECT_LT(rolled, 1.008f);
    EXPECT_LE(heap, 1e-5f);
    EXPECT_GT(heap, -0.008f);
    for (const json* d : {&t.dump("RollerEffect", 1), &t.dump("Mud", 3)})
        for (int c = 0; c < 3; ++c) EXPECT_EQ((*d)["tint"][c], 1.0);
    expectAt(t.dump("Truck3"), -7.2341f, -1.1439f, "roller gone");

    EXPECT_EQ(t.dump("Cement")["scale"], json::array({1.0, 1.0, 0.0}));
    expectAt(t.dump("Box"), 6.81f, -0.3649f, "board gone");
    expectAt(t.dump("NextBtn"), 3.7861f, 0.6429f, "Next in");
    ASSERT_TRUE(t.loaded(4));
    EXPECT_LT(t.index("message", "name", "NextScene"), t.index("scene", "index", 4));
}

TEST(DiggingStage, OneButtonAtATimeAndAFreshStartOnReentry) {
    StageWorld g(8);
    g.frame();
    EXPECT_FALSE(g.live("Btn1") || g.live("Btn2") || g.live("Btn3")) << "nothing before half a second";
    g.seconds(0.6f);
    EXPECT_TRUE(g.live("Btn1"));
    EXPECT_FALSE(g.live("Btn2") || g.live("Btn3"));
    g.tap("Btn1");
    EXPECT_FALSE(g.live("Btn1")) << "retired before the truck moves";
    g.seconds(24);
    EXPECT_TRUE(g.live("Btn3"));
    EXPECT_FALSE(g.live("Btn1") || g.live("Btn2"));
    g.tap("Btn3");
    g.seconds(6);  // the fade is under way

    // Replay: the stage starts over, whatever the last run left on the objects.
    g.world->loadSceneNow(8);
    g.frame();
    EXPECT_EQ(g.obj("Mud").localScale().x, 0);
    EXPECT_EQ(g.obj("Cement").localScale().y, 0);
    EXPECT_EQ(g.obj("RollerEffect").get<tb::Sprite>()->color.a, 0);
    EXPECT_FALSE(g.live("Btn1") || g.live("Btn2") || g.live("Btn3"));
    EXPECT_GT(g.obj("NextBtn").position().x, 6.4f) << "Next stays out of view";
}

// The first truck's step retires its button the way every stage retires one: caught mid-rock,
// the button must stand straight, not stay tilted at whatever angle the rocking had reached.
TEST(DiggingStage, ARetiredButtonStandsStraightAndStopsRocking) {
    StageWorld g(8, 1.0f);
    tb::Object& button = g.obj("Btn1");
    ASSERT_NE(button.get<tb::ButtonEffect>(), nullptr) << "offered: it rocks";
    g.press(0, g.at("Btn1"));
    g.frame(6);
    g.release(0);
    float tilt = 0;  // the angle on the last frame before the step
    for (int i = 0; i < 60 && g.live("Btn1"); ++i) {
        tilt = button.localEulerAngles().z;
        g.frame();
    }
    ASSERT_FALSE(g.live("Btn1")) << "the tap's step retires it";
    ASSERT_NE(tilt, 0.0f) << "still rocking up to the step";
    EXPECT_EQ(button.localEulerAngles(), (tb::Vec3{0, 0, 0}));
    EXPECT_EQ(button.get<tb::ButtonEffect>(), nullptr);
    EXPECT_EQ(g.world->tweens().countOn(button.id()), 0);
    g.frame(30);
    EXPECT_EQ(button.localEulerAngles(), (tb::Vec3{0, 0, 0})) << "and stays straight";
}

// The heap of mud starts to grow a moment after the first mud falls from the tipped truck.
TEST(DiggingStage, TheHeapGrowsAMomentAfterTheMudFalls) {
    StageWorld g(8, 0.6f);
    double fell = -1;
    g.world->onEffect = [&](const tb::EffectEvent& e) {
        if (e.name == "MudP" && e.action == "play") fell = g.world->time();
    };
    g.tap("Btn1");
    for (int i = 0; i < 60 * 20 && g.obj("Mud").localScale().x == 0; ++i) g.frame();
    ASSERT_GE(fell, 0) << "the mud fell";
    EXPECT_GE(g.world->time() - fell, 0.15);
    EXPECT_LE(g.world->time() - fell, 0.3);
}

// The stage spins and stops "Tyre23" only; the cement truck's other tyre keeps in step with
// it, so it stands still while the truck stands pouring.
TEST(DiggingStage, TheCementTrucksTyresTurnTogether) {
    StageWorld g(8);
    g.frame();  // the stage's start puts every button out
    auto tapWhenOffered = [&](const char* button) {
        for (int i = 0; i < 3000 && !g.live(button); ++i) g.frame();
        ASSERT_TRUE(g.live(button));
        g.seconds(0.3f);
        g.tap(button);
        ASSERT_FALSE(g.live(button)) << button << " was not taken";
    };
    tapWhenOffered("Btn1");  // the mud truck, then the roller; the cement truck comes last
    tapWhenOffered("Btn3");
    for (int i = 0; i < 3000 && !g.live("Btn2"); ++i) g.frame();
    auto turn = [&](const char* tyre) { return g.obj(tyre).localEulerAngles().z; };
    EXPECT_EQ(turn("Tyre24"), 0) << "still before the truck is sent";
    g.tap("Btn2");
    g.seconds(2);
    EXPECT_NE(turn("Tyre23"), 0);
    EXPECT_NEAR(turn("Tyre24"), turn("Tyre23"), 10) << "a frame behind at most";
    g.seconds(2.5f);  // parked and pouring
    const float parked = turn("Tyre24");
    EXPECT_EQ(parked, turn("Tyre23"));
    g.seconds(2);
    EXPECT_EQ(turn("Tyre24"), parked);
    g.seconds(3);  // on its way out
    EXPECT_NE(turn("Tyre24"), parked);
    EXPECT_NEAR(turn("Tyre24"), turn("Tyre23"), 10);
}

}  // namespace
