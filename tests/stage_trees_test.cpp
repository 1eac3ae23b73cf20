// The tree-cutting scene, played from its scenario, and its flags on a second play-through.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/components.h"
#include "shell/game_manager.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using nlohmann::json;
using namespace tb::test;

namespace {

TEST(TreeCuttingStage, ScenarioFellsBothTreesAndLoadsWoodPieces) {
    const Trace t = play("trees.txt", 4);
    const std::vector<std::string> expected = {"Cutter1stD", "TC2nd",   "SecondTR", "TC3rd",
                                               "ThirdTR",    "nextBtn", "NextScene"};
    EXPECT_EQ(t.steps("TreeCutting"), expected);
    // The saw buzzes while it is held and while it cuts, and falls quiet as each tree falls.
    EXPECT_EQ(
        t.stepsAndSounds("TreeCutting", "Cutter"),
        (std::vector<std::string>{"Cutter1stD", "play", "stop", "play", "stop", "play", "TC2nd", "SecondTR", "stop",
                                  "play", "stop", "play", "TC3rd", "ThirdTR", "stop", "nextBtn", "NextScene"}));

    expectAt(t.dump("Cutter", 0), -2.8426f, -0.0799f, "armed");
    // Let go twice short of the tree: straight, quiet, back with the order it had.
    for (int n : {1, 2}) {
        const json& d = t.dump("Cutter", n);
        expectAt(d, -2.8426f, -0.0799f, "returned");
        EXPECT_EQ(d["sort"], 10);
        EXPECT_EQ(d["localRot"][2], 0.0);
    }
    expectAt(t.dump("Arrow", 1), -3.3140f, 0.9537f, "arrow back on the saw");
    // First hand-over, the finger still down: on the trunk, shaking, in front of the tree.
    const json& first = t.dump("Cutter", 3);
    expectAt(first, 2.679f, -0.003f, "first hand-over");
    EXPECT_EQ(first["sort"], 6);
    EXPECT_FALSE(live(first, "Drag"));
    EXPECT_NE(first["localRot"][2], 0.0);
    EXPECT_EQ(alpha(t.dump("Arrow", 2)), 0);

    // After the first cut: armed again where it stands, the first tree on its way out.
    const json& cut1 = t.dump("Cutter", 4);
    expectAt(cut1, 2.661f, 0.328f, "first cut done");
    EXPECT_TRUE(live(cut1, "Drag"));
    EXPECT_GT(t.dump("Tree3")["pos"][0].get<float>(), 3.2f);
    // A release in the second drag goes back to the first tree.
    expectAt(t.dump("Cutter", 5), 2.661f, 0.328f, "returned to the first tree");
    EXPECT_EQ(t.dump("Cutter", 5)["sort"], 6);
    const json& second = t.dump("Cutter", 6);
    expectAt(second, -0.7660f, -0.1760f, "second hand-over");
    EXPECT_EQ(second["sort"], 7);

    expectAt(t.dump("Cutter", 7), -6.2029f, 0.4591f, "saw gone");
    expectAt(t.dump("Tree2"), 10.3f, -2.36f, "second tree gone");
    expectAt(t.dump("NextBtn"), 3.7861f, 0.6429f, "Next in");
    // The saw's buzz runs from each press that leads to a cut until that cut ends.
    EXPECT_LT(t.index("sound", "name", "Cutter"), t.index("message", "name", "TC2nd"));
    ASSERT_TRUE(t.loaded(9));
    EXPECT_LT(t.index("message", "name", "NextScene"), t.index("scene", "index", 9));
}

TEST(TreeCuttingStage, FlagsStartFalseOnASecondPlayThrough) {
    StageWorld w;
    auto& gm = tb::GameManager::Instance();
    // As a run left them if the child went home in the middle of a cut.
    gm.tree1 = true;
    gm.tree2 = true;
    w.enter(4);
    w.frame();
    EXPECT_FALSE(gm.tree1);
    EXPECT_FALSE(gm.tree2);
    // A press on the saw before it is armed starts nothing.
    w.press(0, {-2.8426f, -0.0799f});
    w.move(0, {2.6f, 0.2f});
    w.release(0);
    EXPECT_EQ(w.obj("Cutter").get<tb::Sprite>()->sortingOrder, 10);
    w.seconds(1.6f);
    EXPECT_TRUE(gm.tree1);
    EXPECT_FALSE(gm.tree2);
}

}  // namespace
