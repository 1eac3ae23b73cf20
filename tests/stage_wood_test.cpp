// The wood-pieces scene, played from its scenario, and entered again half way through.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/components.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using nlohmann::json;
using namespace tb::test;

namespace {

TEST(WoodStage, ScenarioCutsThreeLogsAndLoadsFrameCutting) {
    const Trace t = play("wood.txt", 9);
    // Taps while a log moves, while the worker swings and after the last log are not here.
    const std::vector<std::string> expected = {"Man1Al", "First",   "Second",      "FirstReset", "Man2Al",
                                               "Third",  "Four",    "SecondReset", "Man3Al",     "FIfth",
                                               "Sixth",  "NextBtn", "NextScene"};
    EXPECT_EQ(t.steps("WoodPiece"), expected);
    // Every log split is a task done: one burst as each pair of pieces has gone.
    EXPECT_EQ(
        t.stepsAndSounds("WoodPiece", "TaskP"),
        (std::vector<std::string>{"Man1Al", "First", "Second", "FirstReset", "play", "Man2Al", "Third", "Four",
                                  "SecondReset", "play", "Man3Al", "FIfth", "Sixth", "NextBtn", "play", "NextScene"}));

    expectAt(t.dump("Tree", 0), -0.9030f, -2.3738f, "first log at rest");
    // The arrow bobs from its point down by 0.2.
    EXPECT_NEAR(t.dump("Arrow", 0)["pos"][0].get<float>(), 1.2706f, 1e-4);
    EXPECT_LE(t.dump("Arrow", 0)["pos"][1].get<float>(), -0.4567f + 1e-4);
    EXPECT_GE(t.dump("Arrow", 0)["pos"][1].get<float>(), -0.6567f - 1e-4);
    EXPECT_EQ(alpha(t.dump("P1", 0)), 0) << "still whole during the first swing";
    // After the second swing the log is in two pieces, which leave with it.
    const json& cut = t.dump("Tree", 1);
    EXPECT_EQ(alpha(cut), 0);
    EXPECT_EQ(alpha(t.dump("P1", 1)), 1);
    EXPECT_EQ(alpha(t.dump("P2", 0)), 1);
    EXPECT_GT(t.dump("Tree", 2)["pos"][0].get<float>(), 5.0f);
    EXPECT_NEAR(t.dump("P1", 2)["pos"][0].get<float>() - t.dump("Tree", 2)["pos"][0].get<float>(), -0.95f, 1e-3);
    // The next log is whole again, with the pieces hidden.
    expectAt(t.dump("Tree", 3), -0.9030f, -2.3738f, "second log at rest");
    EXPECT_EQ(alpha(t.dump("Tree", 3)), 1);
    EXPECT_EQ(alpha(t.dump("P1", 3)), 0);
    // One bobbing effect, however often the arrow was pointed.
    int bobs = 0;
    for (auto& c : t.dump("Arrow", 1)["components"]) bobs += c["type"] == "DownArrowEffect";
    EXPECT_EQ(bobs, 1);

    EXPECT_FALSE(live(t.dump("Man"), "PicoButton")) << "the worker rests after the third log";
    expectAt(t.dump("NextBtn"), 3.7861f, 0.6429f, "Next in");
    ASSERT_TRUE(t.loaded(3));
    EXPECT_LT(t.index("message", "name", "NextScene"), t.index("scene", "index", 3));
}

TEST(WoodStage, EnteringAgainStartsAtTheFirstLog) {
    StageWorld w(9, 1.6f);
    auto man = [&]() -> tb::PicoButton& { return *w.obj("Man").get<tb::PicoButton>(); };
    w.tap("Man");
    w.seconds(0.7f);
    ASSERT_EQ(man().TouchUp, "Second");
    w.tap("Man");
    w.seconds(0.7f);  // the log is cut and on its way out
    ASSERT_EQ(w.obj("P1").get<tb::Sprite>()->color.a, 1);

    w.world->loadSceneNow(9);
    w.frame();
    EXPECT_EQ(man().TouchUp, "First");
    EXPECT_FALSE(man().enabled());
    EXPECT_EQ(w.obj("P1").get<tb::Sprite>()->color.a, 0);
    EXPECT_EQ(w.obj("P2").get<tb::Sprite>()->color.a, 0);
    w.seconds(1.6f);
    w.tap("Man");
    EXPECT_EQ(man().TouchUp, "First") << "the first tap step leaves the name for its swing to change";
    w.seconds(0.7f);
    EXPECT_EQ(man().TouchUp, "Second");
}

// He stands still until the first tap, and his chop sounds when the axe comes down, not when
// the finger does.
TEST(WoodStage, TheWorkerSwingsOnlyWhenTappedAndChopsWithTheBlow) {
    StageWorld w(9);
    std::vector<std::string> shownAtChop;
    auto frameName = [&] { return w.obj("Man").get<tb::Sprite>()->currentFrame()->name; };
    w.world->onEffect = [&](const tb::EffectEvent& e) {
        if (e.kind == tb::EffectEvent::Kind::Sound && e.name == "Man") shownAtChop.push_back(frameName());
    };
    for (int i = 0; i < 90; ++i) {  // the first log's way in
        w.frame();
        ASSERT_FALSE(w.obj("Man").get<tb::SpriteAnimator>()->playing()) << "frame " << i;
        ASSERT_EQ(frameName(), "idle");
    }
    w.seconds(0.1f);
    w.press(0, w.at("Man"));
    w.frame(6);
    EXPECT_TRUE(shownAtChop.empty()) << "no chop at finger-down";
    w.release(0);
    w.seconds(0.7f);
    EXPECT_EQ(shownAtChop, std::vector<std::string>{"swing3"});
}

}  // namespace
