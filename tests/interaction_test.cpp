#include <gtest/gtest.h>

#include <cmath>

#include "app/game.h"
#include "effects/effects.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "shell/bg_sound_controller.h"
#include "shell/game_manager.h"
#include "stages/stage.h"
#include "support/probe.h"
#include "support/test_world.h"

using namespace tb;

namespace {

class TestStage : public Stage {
public:
    static constexpr const char* kTypeName = "TestStage";
    std::vector<std::string> steps;
    void Placed() { steps.push_back("Placed"); }
};

struct Game : test::TestWorld {
    Game() {
        registerGame(registry);
        registry.add<TestStage>().op("NextScene", &TestStage::NextScene).op("Placed", &TestStage::Placed);
    }
    std::vector<std::string>& calls() { return world->find("Host").get<test::Probe>()->calls; }
};

// ---------------------------------------------------------------- PicoButton

float drawnWidth(Object& o) {
    const std::optional<Rect> r = o.world().drawnBounds(o);
    return r ? r->maxX - r->minX : 0;
}

struct Buttons : Game {
    Buttons() {
        load(1, "1-buttons.json");
        frame();
        restWidth = drawnWidth(world->find("Btn"));
    }
    float restWidth = 0;  // every button's drawing at rest
    void tap(Vec2 at) {
        press(0, at);
        frame(5);
        release(0);
        frame(30);
    }
};

TEST(PicoButton, TapSendsTouchDownThenTouchUpWithTheNumber) {
    Buttons g;
    g.press(0, {-3, 0});
    g.frame(4);
    EXPECT_EQ(g.calls(), std::vector<std::string>{"Down"}) << "TouchDown goes out on the press";
    g.release(0);
    g.frame(4);  // the scale feedback shrinks back first
    EXPECT_EQ(g.calls(), (std::vector<std::string>{"Down", "Up"}));
    g.frame(30);
    g.tap({0, 0});
    EXPECT_EQ(g.calls(), (std::vector<std::string>{"Down", "Up", "Down 7", "Up 7"}));
}

TEST(PicoButton, SlideOffCompletesNoTapAndSlideBackDoes) {
    Buttons g;
    g.press(0, {-3, 0});
    g.frame(4);
    g.move(0, {-1.5f, 0});
    g.frame(4);
    g.release(0);
    g.frame(30);
    EXPECT_EQ(g.calls(), std::vector<std::string>{"Down"});
    g.press(0, {-3, 0});
    g.frame(4);
    g.move(0, {-1.5f, 0});
    g.frame(4);
    g.move(0, {-3, 0.2f});
    g.frame(4);
    EXPECT_NEAR(drawnWidth(g.world->find("Btn")), 1.1f * g.restWidth, 1e-5) << "the held look comes back";
    g.release(0);
    g.frame(30);
    EXPECT_EQ(g.calls(), (std::vector<std::string>{"Down", "Down", "Up"}));
}

// The growth is drawn: the scale stays the one a tween or a stage owns.
TEST(PicoButton, ScaleFeedbackGrowsTheDrawingWithinScaleTimeAndComesBack) {
    Buttons g;
    Object& btn = g.world->find("Btn");
    g.press(0, {-3, 0});
    g.frame(3);  // 0.05 s of real time
    EXPECT_FLOAT_EQ(drawnWidth(btn), 1.1f * g.restWidth);
    EXPECT_EQ(btn.localScale(), (Vec3{1, 1, 1}));
    g.release(0);
    g.frame(5);
    EXPECT_FLOAT_EQ(drawnWidth(btn), g.restWidth);
    Object& numbered = g.world->find("Numbered");
    g.press(0, {0, 0});  // targetScale 1: it never grows
    g.frame(3);
    EXPECT_FLOAT_EQ(drawnWidth(numbered), g.restWidth);
    g.release(0);
}

// Held, the button answers over its grown drawing, as it did when the growth was its scale:
// a finger that slides into the grown rim stays on it.
TEST(PicoButton, AHeldButtonReachesAsFarAsItIsDrawn) {
    Buttons g;
    const float rim = g.restWidth / 2 * 1.05f;
    g.press(0, {-3, 0});
    g.frame(4);
    g.move(0, {-3 + rim, 0});
    g.frame(2);
    g.release(0);
    g.frame(30);
    EXPECT_EQ(g.calls(), (std::vector<std::string>{"Down", "Up"}));
}

TEST(PicoButton, DisabledCoveredAndBusyButtonsIgnorePresses) {
    Buttons g;
    g.tap({-3, 2.5f});
    g.tap({3, 0});
    EXPECT_TRUE(g.calls().empty()) << "a disabled button and one behind a collider do nothing";
    g.world->find("Off").get<PicoButton>()->setEnabled(true);
    g.tap({-3, 2.5f});
    EXPECT_EQ(g.calls(), std::vector<std::string>{"Up"});
    // A second finger on a held button starts nothing; a touch and a mouse press in one frame count once.
    g.calls().clear();
    g.world->input().push({PointerPhase::Down, 1, g.world->worldToScreen({-3, 0, 0})});
    g.world->input().push({PointerPhase::Down, 0, g.world->worldToScreen({-3, 0, 0})});
    g.frame(5);
    g.press(2, {-3, 0});
    g.frame(5);
    EXPECT_EQ(g.calls(), std::vector<std::string>{"Down"});
}

TEST(PicoButton, TouchUpRewrittenBetweenTapsAndRunningPressOutlivesDisabling) {
    Buttons g;
    auto* btn = g.world->find("Btn").get<PicoButton>();
    g.tap({-3, 0});
    btn->TouchUp = "Other";
    g.press(0, {-3, 0});
    g.frame(4);
    btn->setEnabled(false);  // the press under way still completes
    g.release(0);
    g.frame(30);
    EXPECT_EQ(g.calls(), (std::vector<std::string>{"Down", "Up", "Down", "Other"}));
    EXPECT_FALSE(btn->buttonDown);
}

// ---------------------------------------------------------------- Drag

void installRules(World& world) {
    // A test double of a stage's rules: a fixed window on the local position, a hand-over
    // that calls the stage's step, a return that re-points the arrow.
    auto stage = [](Drag& d) { return d.world().find("Stage").get<TestStage>(); };
    DragRules::of(world).set(3, "Cutter",
                             {
                                 [stage](Drag& d) {
                                     stage(d)->downArrow(d.world().find("Target"), 2, 1);
                                     d.raise();
                                 },
                                 [stage](Drag& d) {
                                     if (!Drag::fixedWindow(d.object().localPosition(), 1.5f, 2.5f, 0.5f, 1.5f)) return;
                                     Stage::hideArrow(d.world());
                                     d.handOver();
                                     d.object().setLocalPosition({2, 1, 0});
                                     stage(d)->Placed();
                                 },
                                 [stage](Drag& d) {
                                     stage(d)->downArrow(d.object(), -3, 0);
                                     d.returnBack(false);
                                 },
                             });
    DragRules::of(world).set(4, "Cutter", {[](Drag& d) { d.world().log().info("scene 4 rule"); }, {}, {}});
}

struct Drags : Game {
    explicit Drags(int index = 3) {
        installRules(*world);
        load(index, index == 3 ? "3-drag.json" : "4-drag.json");
        frame();
        world->find("Cutter").add<Drag>();
        frame();
    }
    Object& cutter() { return world->find("Cutter"); }
    TestStage& stage() { return *world->find("Stage").get<TestStage>(); }
};

TEST(Drag, GrabOffsetIsKeptAndZGoesToZeroThenReturnRestoresEverything) {
    Drags g;
    g.press(0, {-2.7f, -1.2f});  // off the middle of the tool
    EXPECT_EQ(g.cutter().get<Sprite>()->sortingOrder, 50);
    g.move(0, {-1.7f, 1.8f});
    EXPECT_NEAR(g.cutter().position().x, -2.0f, 1e-4);
    EXPECT_NEAR(g.cutter().position().y, 2.0f, 1e-4);
    EXPECT_EQ(g.cutter().position().z, 0.0f);
    g.release(0);
    EXPECT_EQ(g.cutter().localPosition(), (Vec3{-3, -1, 0.5f}));
    EXPECT_EQ(g.cutter().get<Sprite>()->sortingOrder, 7);
    EXPECT_EQ(g.world->find("Arrow").position().x, -3.0f) << "the arrow points at the tool again";
}

TEST(Drag, HandOverHappensDuringTheMoveAndTheLiftChangesNothing) {
    Drags g;
    g.press(0, {-3, -1});
    g.move(0, {0, 0});
    EXPECT_TRUE(g.stage().steps.empty());
    g.move(0, {2, 1});  // inside the window, finger still down
    EXPECT_EQ(g.stage().steps, std::vector<std::string>{"Placed"});
    EXPECT_EQ(g.cutter().get<Drag>(), nullptr);
    g.move(0, {-4, -2});
    g.release(0);
    EXPECT_EQ(g.cutter().localPosition(), (Vec3{2, 1, 0}));
    EXPECT_EQ(g.stage().steps.size(), 1u);
    // Armed again, it returns to where it was armed the second time.
    g.cutter().add<BoxCollider>().size = {1, 1, 0.2f};
    g.cutter().add<Drag>();
    g.frame();
    g.press(0, {2, 1});
    g.move(0, {-1, -1});
    g.release(0);
    EXPECT_EQ(g.cutter().localPosition(), (Vec3{2, 1, 0}));
}

TEST(Drag, RulesAreChosenByTheSceneIndexFirst) {
    Drags g(4);
    g.press(0, {-3, -1});
    g.move(0, {2, 1});
    g.release(0);
    EXPECT_TRUE(g.logged("info: scene 4 rule"));
    EXPECT_TRUE(g.stage().steps.empty()) << "the scene-3 rule for the same name never runs";
    EXPECT_NEAR(g.cutter().position().x, 2.0f, 1e-4) << "no release rule: it stays where it was let go";
}

// Every drop window of the stages, a part's target and a tool's fixed zone alike, is strict on
// all four sides: a point on a bound is outside. The edges are computed as the stages compute
// them, around a real target, so the floats are the ones a dragged part meets.
TEST(Drag, DropWindowsAreStrictOnEverySide) {
    const Vec3 t{-4.7f, 1.25f, 0};  // the first roof part's place
    const float xmin = t.x - 0.1f, xmax = t.x + 0.1f, ymin = t.y - 0.1f, ymax = t.y + 0.1f;
    const struct {
        const char* side;
        float edge;
        bool onX;
        float outward;
    } sides[] = {{"left", xmin, true, -100},
                 {"right", xmax, true, 100},
                 {"bottom", ymin, false, -100},
                 {"top", ymax, false, 100}};
    for (const auto& s : sides) {
        const struct {
            const char* where;
            float at;
            bool inside;
        } rows[] = {{"just inside", std::nextafter(s.edge, s.onX ? t.x : t.y), true},
                    {"on", s.edge, false},
                    {"just outside", std::nextafter(s.edge, s.outward), false}};
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.where) + " the " + s.side + " edge");
            // Depth plays no part: the point is set off the target's plane.
            const Vec3 p = s.onX ? Vec3{r.at, t.y, 0.5f} : Vec3{t.x, r.at, 0.5f};
            EXPECT_EQ(Drag::targetWindow(p, t), r.inside);
            EXPECT_EQ(Drag::fixedWindow(p, xmin, xmax, ymin, ymax), r.inside);
        }
    }
    EXPECT_TRUE(Drag::targetWindow(t, t));
    EXPECT_TRUE(Drag::targetWindow({std::nextafter(xmax, t.x), std::nextafter(ymin, t.y), 0}, t)) << "a corner";
    EXPECT_FALSE(Drag::targetWindow({xmax, ymax, 0}, t));
}

TEST(Drag, PointingTheArrowLeavesExactlyOneDownArrowEffect) {
    Drags g;
    Object& arrow = g.world->find("Arrow");
    arrow.add<LeftArrowEffect>();
    g.frame();
    for (int i = 0; i < 3; ++i) g.stage().downArrow(g.cutter(), 1.0f + static_cast<float>(i), 2);
    g.frame();
    int down = 0;
    for (auto& c : arrow.components()) down += dynamic_cast<DownArrowEffect*>(c.get()) != nullptr;
    EXPECT_EQ(down, 1);
    EXPECT_EQ(arrow.get<LeftArrowEffect>(), nullptr);
    g.frame(30);  // half a bob: 0.2 below, at depth 0
    EXPECT_NEAR(arrow.position().y, 1.8f, 1e-3);
    EXPECT_EQ(arrow.position().z, 0.0f);
}

// A player reads what the arrow shows from the stage: the drop target while the tool is
// held, the tool again after a release, nothing once a hand-over has hidden the arrow.
TEST(Drag, TheArrowNamesWhatItPointsAtWhileItShows) {
    Drags g;
    EXPECT_EQ(Stage::arrowTargetIn(*g.world), nullptr) << "not pointed yet";
    g.press(0, {-3, -1});
    EXPECT_EQ(Stage::arrowTargetIn(*g.world), &g.world->find("Target"));
    g.release(0);
    EXPECT_EQ(Stage::arrowTargetIn(*g.world), &g.cutter());
    g.frame();
    g.press(0, {-3, -1});
    g.move(0, {2, 1});
    EXPECT_EQ(g.stage().steps, std::vector<std::string>{"Placed"});
    EXPECT_EQ(Stage::arrowTargetIn(*g.world), nullptr) << "hidden at the hand-over";
    g.stage().downArrow(g.world->find("Target"), 0, 0);
    g.world->destroy(g.world->find("Target"));
    g.frame();
    EXPECT_EQ(Stage::arrowTargetIn(*g.world), nullptr) << "a target that is gone is not named";
}

// A rule whose stage is missing does nothing, with the lookup's error line, instead of crashing.
TEST(Drag, AStageLookupFromARuleWithoutItsHostIsNull) {
    Drags g;
    EXPECT_EQ(Stage::of<TestStage>(*g.world), nullptr) << "the host is \"Stage\", not \"TestStage\"";
    EXPECT_TRUE(g.logged("error: Object not found: \"TestStage\""));
}

// ---------------------------------------------------------------- effects and shell

TEST(Effects, ButtonEffectRocksBetweenPlusAndMinusFive) {
    Game g;
    Object& o = g.world->create("Rocker");
    o.add<ButtonEffect>();
    float lo = 0, hi = 0;
    for (int i = 0; i < 120; ++i) {
        g.frame();
        float z = o.eulerAngles().z;
        if (z > 180) z -= 360;
        lo = std::min(lo, z);
        hi = std::max(hi, z);
    }
    EXPECT_NEAR(hi, 5.0f, 0.05);
    EXPECT_NEAR(lo, -5.0f, 0.05);
}

TEST(Effects, BlinkDrawsFromTheSeededSourceAndRepeats) {
    auto run = [] {
        Game g;
        Object& o = g.world->create("Blinker");
        o.add<Sprite>();
        o.add<BlinkEffect>();
        std::vector<float> alphas;
        for (int i = 0; i < 240; ++i) {
            g.frame();
            alphas.push_back(o.get<Sprite>()->color.a);
        }
        return alphas;
    };
    const auto a = run();
    EXPECT_EQ(a, run());
    EXPECT_NE(std::count(a.begin(), a.end(), 0.0f), 0);
    EXPECT_NE(std::count(a.begin(), a.end(), 1.0f), 0);
}

TEST(Shell, OneMusicObjectSurvivesGoingBackToTheMenu) {
    Game g;
    g.world->setSceneFile(9, "9-empty.json");
    g.load(2, "2-music.json");
    g.frame(2);
    g.world->loadScene(9);
    g.frame(2);
    g.world->loadScene(2);
    g.frame(2);
    int music = 0;
    g.world->forEachObject([&](Object& o) { music += o.name() == "Music"; });
    EXPECT_EQ(music, 1);
    EXPECT_TRUE(BgSoundController::instance->object().get<AudioSource>()->isPlaying());
}

TEST(Shell, SessionFlagsAreSharedAcrossScenesAndNextFollowsThePlayOrder) {
    GameManager& gm = GameManager::Instance();
    gm.tree2 = true;
    Game g;
    g.load(9, "9-empty.json");
    EXPECT_TRUE(GameManager::Instance().tree2);
    EXPECT_EQ(&GameManager::Instance(), &gm);
    gm.tree2 = false;
    const int order[][2] = {{1, 8}, {8, 4}, {4, 9}, {9, 3}, {3, 2}, {2, 5}, {5, 6}, {6, 7}};
    for (auto [from, to] : order) EXPECT_EQ(nextSceneOf(from), to);
}

}  // namespace
