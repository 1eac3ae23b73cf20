/*
 * Tests the house-assembly stage in two ways. The first test plays a written scenario and checks
 * the recorded trace of messages, dumps, particle plays and scene loads. The others build the
 * stage in process through Assembly and drive it either with pointer input or by setting a piece's
 * position and running its move rule directly. Both routes end in the same observable result, a
 * piece reparented under "Bg" with its target shown, so the child count of "Bg" serves as the
 * measure of progress. The first three pieces must be in before the other four can be dragged.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "effects/effects.h"
#include "stages/house_making.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using namespace tb;
using nlohmann::json;

namespace {

// ------------------------------------------------------------ the whole stage, played

TEST(StageAssembly, ScenarioPlacesSevenPiecesAndLoadsPainting) {
    const std::vector<json> lines = test::play("assembly.txt", 2).lines;
    std::vector<std::string> steps;
    std::vector<json> dumped;
    std::vector<int> scenes;
    int bursts = 0;
    // Sorts the trace by line type while keeping its order, so the comparisons below check
    // sequence as well as content. A log line fails the test but does not stop it, so the
    // remaining checks still report.
    for (const json& l : lines) {
        if (l["type"] == "message") steps.push_back(l["name"]);
        if (l["type"] == "dump") dumped.push_back(l);
        if (l["type"] == "scene") scenes.push_back(l["index"]);
        if (l["type"] == "particles" && l["name"] == "TaskP" && l["action"] == "play") ++bursts;
        if (l["type"] == "log") ADD_FAILURE() << l["text"];
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"AlDrags", "NextScene"}));
    EXPECT_EQ(bursts, 7) << "one burst per placement, none for the early grabs or the wrong drop";
    // Has to be an ASSERT: the checks below index dumps 0 to 4 and would read past the end of a
    // shorter vector.
    ASSERT_EQ(dumped.size(), 5u);
    // The floor dropped on the wall's place went back at once, small and rocking again.
    const json& missed = dumped[0];
    EXPECT_NEAR(missed["pos"][0].get<float>(), 3.2501f, 1e-4);
    EXPECT_NEAR(missed["pos"][1].get<float>(), -2.5092f, 1e-4);
    EXPECT_NEAR(missed["scale"][0].get<float>(), 0.6f, 1e-6);
    EXPECT_EQ(missed["sort"], 11);
    // A placed piece: the target shows exactly in place, the piece hides under "Bg".
    EXPECT_EQ(dumped[1]["tint"][3], 1.0);
    EXPECT_NEAR(dumped[1]["pos"][0].get<float>(), -1.54f, 1e-6);
    EXPECT_EQ(dumped[2]["tint"][3], 0.0);
    EXPECT_EQ(dumped[2]["parent"], "Bg");
    EXPECT_EQ(dumped[2]["components"].size(), 1u) << "neither drag nor collider is left on it";
    EXPECT_EQ(dumped[3]["children"], 7);
    EXPECT_NEAR(dumped[4]["pos"][0].get<float>(), 3.7861f, 1e-4);
    EXPECT_NEAR(dumped[4]["pos"][1].get<float>(), 0.6429f, 1e-4);
    EXPECT_EQ(scenes, (std::vector<int>{2, 5}));
}

// ------------------------------------------------------------ the stage, in process

struct Assembly : test::StageWorld {
    Assembly() : StageWorld(2, 1.7f) {}  // all seven have landed
    static std::string pieceName(int n) { return "PieceSet" + std::to_string(n); }
    Object& piece(int n) { return obj(pieceName(n)); }
    Object& target(int n) { return obj("Piece" + std::to_string(n)); }
    // "Bg" starts without children and each placement reparents one piece to it, so its child
    // count is the number of pieces placed.
    int placed() { return obj("Bg").childCount(); }
    // Skips picking up and letting go: the piece is put at the spot and only the rule runs. The
    // frame afterwards lets the stage react before the caller checks anything.
    void moveRuleAt(int n, Vec3 at) {
        piece(n).setPosition(at);
        runMoveRule(pieceName(n));
        frame();
    }
    void place(int n) { moveRuleAt(n, target(n).position()); }
};

TEST(StageAssembly, APieceIsTakenOnlyStrictlyInsideItsOwnTargetWindow) {
    Assembly g;
    const Vec3 t = g.target(1).position();
    // The limit itself must be refused and a hair less accepted, which pins the comparison as
    // strict.
    const float off = 0.1f, in = 0.099f;
    for (Vec3 d : {Vec3{off, 0, 0}, Vec3{-off, 0, 0}, Vec3{0, off, 0}, Vec3{0, -off, 0}}) {
        g.moveRuleAt(1, t + d);
        EXPECT_EQ(g.placed(), 0) << d.x << ", " << d.y;
    }
    g.moveRuleAt(1, g.target(2).position());
    g.moveRuleAt(1, g.target(4).position());
    EXPECT_EQ(g.placed(), 0) << "another piece's place is no place for this one";
    // Both axes are near the limit at once. The straight distance is about 0.14, more than 0.1,
    // yet the piece is taken, so each axis is tested on its own and the window is a square.
    g.moveRuleAt(1, t + Vec3{in, -in, 0});
    EXPECT_EQ(g.placed(), 1);
    EXPECT_EQ(g.piece(1).parent(), &g.world->find("Bg"));
    EXPECT_EQ(g.target(1).get<Sprite>()->color, kShown);
    EXPECT_EQ(g.piece(1).get<Sprite>()->color, kHidden);
    EXPECT_EQ(g.piece(1).get<BoxCollider>(), nullptr);
}

// Easy placement widens the window to 0.6 for a part's own target only; off, the strict one holds.
TEST(StageAssembly, EasyPlacementTakesAPieceNearItsOwnTargetAndNoOther) {
    struct Case {
        bool easy;
        int piece;
        Vec3 off;  // from its own target
        bool placed;
    };
    // The offset 0.12 misses the strict 0.1. With easy placement 0.5 fits and 0.65 does not. In
    // the last row piece 5 is 0.25 from its own place and about 0.32 from piece 4's, so its own is
    // nearer and it is taken.
    const Case cases[] = {
        {false, 1, {0.12f, 0, 0}, false},
        {true, 1, {0.5f, 0, 0}, true},
        {true, 1, {-0.5f, -0.3f, 0}, true},
        {true, 1, {0, 0.65f, 0}, false},
        {false, 5, {0, 0.5f, 0}, false},
        // Piece 4's place is 0.57 above piece 5's: inside the wide window, but another's.
        {true, 5, {0, 0.57f, 0}, false},
        {true, 5, {0, 0.25f, 0}, true},
    };
    for (const Case& c : cases) {
        // A new stage for every row, so pieces placed by one case cannot count in the next.
        Assembly g;
        g.device.prefs().setInt("EasyPlacement", c.easy ? 1 : 0);
        // Pieces 4 to 7 have no Drag until the first three are placed, so carrying one earlier
        // would do nothing.
        if (c.piece > 3) {
            for (int n = 1; n <= 3; ++n) g.place(n);
            g.frame(2);  // the second group is armed
        }
        // Taken after any preparation, so it is 0 or 3 and the difference below counts the carried
        // piece alone.
        const int before = g.placed();
        const Vec3 rest = g.piece(c.piece).localPosition();
        const Vec3 to = g.target(c.piece).position() + c.off;
        g.carry(Assembly::pieceName(c.piece), {to.x, to.y});
        g.release(0);
        const std::string what = std::string(c.easy ? "easy, " : "strict, ") + "piece " + std::to_string(c.piece) +
                                 " at " + std::to_string(c.off.x) + ", " + std::to_string(c.off.y);
        EXPECT_EQ(g.placed() - before, c.placed ? 1 : 0) << what;
        if (!c.placed) {
            EXPECT_EQ(g.piece(c.piece).localPosition(), rest) << what << ": back where it rested";
        }
    }
}

// Exactly as near another part's place as its own, a part is not placed: which of the two the
// child meant would be a guess. The places are moved apart from the rest for the test.
TEST(StageAssembly, WithEasyPlacementAPartHalfWayToAnotherPlaceIsNotPlaced) {
    Assembly g;
    g.device.prefs().setInt("EasyPlacement", 1);
    // Sends every place far off first, leaving only 4 and 5, put back 0.5 apart, to compete for
    // the part.
    for (int n = 1; n <= 7; ++n) g.target(n).setPosition({100.0f * n, 100, 0});
    g.target(5).setPosition({0, 0, 0});
    g.target(4).setPosition({0, 0.5f, 0});
    const PartTargets targets{"Piece", 7};
    // At 0.24 the part is 0.24 from place 5 and 0.26 from place 4, so 5 wins. At 0.25 both
    // distances are exactly equal, with no rounding in float, and either part is refused. At 0.26
    // place 4 wins.
    EXPECT_TRUE(partOnTarget(*g.world, {0, 0.24f, 0}, targets, 5));
    EXPECT_FALSE(partOnTarget(*g.world, {0, 0.25f, 0}, targets, 5));
    EXPECT_FALSE(partOnTarget(*g.world, {0, 0.25f, 0}, targets, 4));
    EXPECT_TRUE(partOnTarget(*g.world, {0, 0.26f, 0}, targets, 4));
}

TEST(StageAssembly, PressStraightensAndReleaseRestoresTheRestingPiece) {
    Assembly g;
    Object& p = g.piece(2);
    const Vec3 rest = p.localPosition();
    g.press(0, {rest.x, rest.y});
    EXPECT_EQ(p.localEulerAngles(), (Vec3{0, 0, 0}));
    EXPECT_EQ(p.localScale(), (Vec3{1, 1, 1}));
    EXPECT_EQ(p.get<ButtonEffect>(), nullptr);
    EXPECT_NEAR(g.target(2).get<Sprite>()->color.a, 141.0f / 255.0f, 1e-6) << "its place shows faint";
    g.move(0, {0, 2.5f});
    // Enough frames for a rocking effect to turn the piece if one were still running.
    g.frame(20);
    EXPECT_EQ(p.localEulerAngles(), (Vec3{0, 0, 0})) << "no rocking while held";
    g.release(0);
    EXPECT_EQ(p.localPosition(), rest);
    EXPECT_NEAR(p.localScale().x, 0.6f, 1e-6);
    EXPECT_EQ(p.get<Sprite>()->sortingOrder, 12);
    EXPECT_EQ(g.target(2).get<Sprite>()->color, kHidden);
    EXPECT_NE(p.get<ButtonEffect>(), nullptr);
}

TEST(StageAssembly, TheSecondGroupWaitsForThreeAndTheNextButtonComesOnce) {
    Assembly g;
    for (int n = 4; n <= 7; ++n) EXPECT_EQ(g.piece(n).get<Drag>(), nullptr) << n;
    const Vec3 rest4 = g.piece(4).position();
    g.press(0, {rest4.x, rest4.y});
    g.move(0, {0, 0});
    g.release(0);
    EXPECT_EQ(g.piece(4).position(), rest4) << "piece 4 does not answer before the first three are in";
    // Placed out of number order, since the second group waits for how many are in, not for which
    // came first.
    g.place(2);
    g.place(1);
    g.frame(3);
    for (int n = 4; n <= 7; ++n) EXPECT_EQ(g.piece(n).get<Drag>(), nullptr) << n;
    g.place(3);
    g.frame();
    for (int n = 4; n <= 7; ++n) {
        EXPECT_NE(g.piece(n).get<Drag>(), nullptr) << n;
        EXPECT_NE(g.piece(n).get<ButtonEffect>(), nullptr) << n;
    }
    Object& next = g.world->find("NextBtn");
    for (int n : {7, 4, 6}) g.place(n);
    g.frame(30);
    EXPECT_EQ(next.position().x, 10.0f) << "six pieces are not the house";
    g.place(5);
    g.seconds(0.6f);
    EXPECT_NEAR(next.position().x, 3.7861f, 1e-4);
    // The check runs on every frame, but the request went out once.
    next.setPosition({5, 5, 0});
    g.frame(30);
    EXPECT_EQ(next.position(), (Vec3{5, 5, 0}));
    EXPECT_FALSE(g.world->find("HouseMaking").get<HouseMaking>()->partSecond);
}

}  // namespace
