// The demolition scene, played from its scenario and poked at its crack markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "animation/particle_system.h"
#include "app/game.h"
#include "core/components.h"
#include "support/scenario_trace.h"
#include "support/test_world.h"

using nlohmann::json;
using namespace tb::test;

namespace {

TEST(DemolitionStage, ScenarioRunsTheChainInOrderAndLoadsDigging) {
    const Trace t = play("demolition.txt", 1);
    // Early taps on the hammer and bomb buttons, taps during a swing and the late tap on the
    // cracker button all appear as nothing here: the list is exact.
    const std::vector<std::string> expected = {"FirstAl",     "MachineM",     "MachineD", "Machine1st", "Machine2nd",
                                               "MachineBack", "SecondBtnAL",  "BallM",    "BallAl",     "Hammer1S",
                                               "Hammer2R",    "House1stDest", "Hammer2S", "Hammer3R",   "House2ndDest",
                                               "BombAl",      "SecondM",      "Blast",    "NextScene"};
    EXPECT_EQ(t.steps("HouseDestroy"), expected);

    std::vector<std::string> wanted;
    for (int n = 1; n <= 11; ++n) {
        const std::string marker = "crack" + std::to_string(n);
        wanted.push_back("Trigger Chisel");
        wanted.push_back("Trigger " + marker);
        if (n == 1) wanted.push_back("crack1*******");
        if (n == 2) wanted.push_back("crack2");
    }
    wanted.push_back("123");
    wanted.push_back("456");
    EXPECT_EQ(t.logs(), wanted);
    // "crack1*******" comes before the first dust burst, "crack2" after the first of its three.
    EXPECT_LT(t.index("log", "text", "crack1*******"), t.index("particles", "name", "crackParticle1"));
    EXPECT_GT(t.index("log", "text", "crack2"), t.index("particles", "name", "crackParticle3"));
    EXPECT_LT(t.index("log", "text", "crack2"), t.index("particles", "name", "crackParticle4"));

    // Armed, then twice let go outside the window: back at once, the arrow on it again.
    expectAt(t.dump("Cracker", 0), -3.7338f, -0.9214f, "armed");
    expectAt(t.dump("Cracker", 1), -3.7338f, -0.9214f, "let go above");
    EXPECT_EQ(t.dump("Cracker", 1)["sort"], 15);
    expectAt(t.dump("Arrow", 1), -3.7523f, 0.1986f, "arrow back on the machine");
    expectAt(t.dump("Cracker", 2), -3.7338f, -0.9214f, "let go below");
    // The finger is still down: the machine has already jumped onto the house.
    expectAt(t.dump("Cracker", 3), -1.6120f, -0.9744f, "hand-over");
    EXPECT_FALSE(live(t.dump("Cracker", 3), "Drag"));
    EXPECT_EQ(alpha(t.dump("Arrow", 2)), 0);
    expectAt(t.dump("Cracker", 4), -6.3295f, -0.5513f, "gone");
    EXPECT_EQ(alpha(t.dump("C1")), 1) << "revealed by the second routine";
    EXPECT_EQ(alpha(t.dump("C3")), 1) << "revealed by the first routine";

    expectAt(t.dump("Hammer", 0), -3.68f, 5.2196f, "hammer after the first strike");
    EXPECT_EQ(t.dump("House", 0)["sprite"], "house-d1");
    EXPECT_EQ(alpha(t.dump("C2")), 0);
    EXPECT_EQ(t.dump("House", 1)["sprite"], "house-d2");
    EXPECT_EQ(alpha(t.dump("C3", 1)), 0);

    EXPECT_EQ(alpha(t.dump("Dig")), 1);
    EXPECT_EQ(alpha(t.dump("House", 2)), 0);
    EXPECT_FALSE(live(t.dump("Btn1"), "PicoButton")) << "the board left without offering the cracker again";
    expectAt(t.dump("NextBtn"), 3.7861f, 0.6429f, "Next in");
    // The tap on Next loads the digging scene.
    ASSERT_TRUE(t.loaded(8));
    EXPECT_LT(t.index("message", "name", "NextScene"), t.index("scene", "index", 8));
}

// ---------------------------------------------------------------- the crack markers

struct Markers : tb::test::TestWorld {
    tb::Object* chisel = nullptr;
    std::vector<std::string> plays;

    Markers() {
        tb::registerGame(registry);
        world->onEffect = [this](const tb::EffectEvent& e) {
            if (e.action == "play") plays.emplace_back(e.name);
        };
        chisel = &world->create("Chisel");
        auto& trigger = chisel->add<tb::Collider2D>();
        trigger.isTrigger = true;
        trigger.shape = tb::Collider2D::Shape::Circle;
        trigger.radius = 0.2f;
        chisel->add("CollisionScript");
        for (int n = 1; n <= 5; ++n)
            world->create("crackParticle" + std::to_string(n)).add<tb::ParticleSystem>().duration = 2;
        frame();
    }
    tb::Object& marker(const std::string& name, tb::Vec2 at) {
        tb::Object& m = world->create(name);
        m.setPosition({at.x, at.y, 1});
        m.add<tb::Collider2D>();
        return m;
    }
    void chiselTo(tb::Vec2 at) {
        chisel->setPosition({at.x, at.y, 0});
        frame();
    }
};

TEST(DemolitionMarkers, EachMarkerBurstsOnceAndAPlayingDustIsNotRestarted) {
    Markers m;
    m.marker("crack1", {3, 0});
    m.chiselTo({3, 0});
    EXPECT_EQ(m.plays, (std::vector<std::string>{"crackParticle1", "crackParticle2"}));
    EXPECT_EQ(m.world->tryFind("crack1"), nullptr) << "the marker is gone after its contact";
    // Over the spot again: nothing left to touch.
    m.chiselTo({0, 0});
    m.chiselTo({3, 0});
    EXPECT_EQ(m.plays.size(), 2u);
    // A second object of the same name while its dust still plays: consumed, no restart.
    m.marker("crack1", {0, 0});
    m.chiselTo({0, 0});
    EXPECT_EQ(m.plays.size(), 2u);
    EXPECT_EQ(m.world->tryFind("crack1"), nullptr);
    EXPECT_EQ(std::count(m.lines.begin(), m.lines.end(), "info: crack1*******"), 2);
}

TEST(DemolitionMarkers, AnythingThatTouchesTheChiselIsDestroyedButOnlyMarkersBurst) {
    Markers m;
    m.marker("Stone", {2, 2});
    m.chiselTo({2, 2});
    EXPECT_EQ(m.world->tryFind("Stone"), nullptr);
    EXPECT_TRUE(m.plays.empty());
    EXPECT_EQ(m.lines, (std::vector<std::string>{"info: Trigger Chisel", "info: Trigger Stone"}));
    m.marker("crack2", {-2, 2});
    m.chiselTo({-2, 2});
    EXPECT_EQ(m.plays, (std::vector<std::string>{"crackParticle3", "crackParticle4", "crackParticle5"}));
    EXPECT_EQ(m.lines.back(), "info: crack2");
}

}  // namespace
