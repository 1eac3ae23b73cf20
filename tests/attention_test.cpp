// What keeps the game alive between the steps: idle hints, the panel's looks, scenery that
// answers a tap, every recipe in use, and the traces that stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "app/runner/runner.h"
#include "stages/celebration.h"
#include "stages/hints.h"
#include "stages/scenery.h"
#include "support/probe.h"
#include "support/stage_fixture.h"

using namespace tb;
namespace fs = std::filesystem;

namespace {

IdleHints& hintsOf(test::StageWorld& g) { return *g.obj("Main Camera").get<IdleHints>(); }

std::string nameOf(const Object* o) { return o ? o->name() : "(none)"; }

// ------------------------------------------------------------ idle hints

struct WaitCase {
    const char* kind;
    int scene;
    float settle;  // until the thing to touch has arrived
    const char* live;
    const char* target;  // a part's place, shown faint with it
};

TEST(IdleHints, ShowOnEachKindOfWaitAfterSixQuietSecondsAndGoAtTheNextTouch) {
    const WaitCase cases[] = {
        {"live button", 8, 1.0f, "Btn1", "(none)"},
        {"armed tool", 5, 2.0f, "Brush", "(none)"},
        {"part to place", 7, 2.0f, "WinS1", "Win1"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.kind);
        test::StageWorld g(c.scene, c.settle);
        const Vec2 sky{-6, 3.4f};  // nothing there takes a press
        g.press(0, sky);
        g.release(0);
        g.seconds(5.8f);
        EXPECT_EQ(nameOf(hintsOf(g).hinted()), "(none)") << "not before six quiet seconds";
        g.seconds(0.4f);
        EXPECT_EQ(nameOf(hintsOf(g).hinted()), c.live);
        EXPECT_EQ(nameOf(hintsOf(g).hintedTarget()), c.target);
        g.press(0, sky);
        EXPECT_EQ(nameOf(hintsOf(g).hinted()), "(none)") << "gone at the first touch";
        g.release(0);
        g.seconds(6.2f);
        EXPECT_EQ(nameOf(hintsOf(g).hinted()), c.live) << "back after the next idle spell";
    }
}

TEST(IdleHints, TheHintsPreferenceTurnsThemOff) {
    test::StageWorld g;
    g.device.prefs().setInt("IdleHints", 0);
    g.enter(8, 1.0f);
    g.seconds(10);
    EXPECT_TRUE(g.live("Btn1"));
    EXPECT_EQ(hintsOf(g).hinted(), nullptr);
}

// A finger resting on a held part is no idle child.
TEST(IdleHints, AHeldFingerKeepsTheHintAway) {
    test::StageWorld g(7, 2.0f);
    g.press(0, g.at("WinS1"));
    g.seconds(8);
    EXPECT_EQ(hintsOf(g).hinted(), nullptr);
}

TEST(PanelLook, ButtonsShowAsleepThenLiveThenUsed) {
    test::StageWorld g(8);
    auto shade = [&](const char* b) { return g.obj(b).get<Sprite>()->shade; };
    g.frame(2);
    const Color asleep = shade("Btn1");
    EXPECT_LT(asleep.a, 1) << "not offered yet";
    g.seconds(1);
    EXPECT_EQ(shade("Btn1"), Color{}) << "live";
    EXPECT_EQ(shade("Btn3"), asleep);
    g.tap("Btn1");
    g.seconds(0.5f);  // the press's own look lasts while the button is down
    const Color used = shade("Btn1");
    EXPECT_LT(used.r, 1);
    EXPECT_EQ(used.a, 1) << "done is no dimmer than live";
    EXPECT_FALSE(used == asleep) << "used looks apart from not yet offered";
    EXPECT_EQ(g.obj("Btn1").get<Sprite>()->color, kShown) << "the steps' own tint stays as it was";
    // Done wears a tick on the button; not yet wears none.
    std::vector<Vec2> ticks;
    for (const DrawItem& d : g.world->drawList().items)
        if (d.art == "done-tick") ticks.push_back(d.pos);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(g.world->drawnBounds(g.obj("Btn1"))->contains(ticks[0]));
}

// A ring round a thing at the screen's edge is nudged in to show whole.
TEST(IdleHints, TheRingShowsWholeOnTheScreen) {
    struct Case {
        int scene;
        float settle;
        Vec2 screen;
    };
    for (const Case& c : {Case{0, 1.0f, {1280, 720}}, Case{6, 1.7f, {1280, 720}}, Case{6, 1.7f, {1000, 1000}},
                          Case{8, 1.0f, {2520, 1080}}}) {
        SCOPED_TRACE("scene " + std::to_string(c.scene) + " at " + std::to_string(int(c.screen.x)));
        test::StageWorld g;
        g.device.setScreen(c.screen);
        g.enter(c.scene, c.settle);
        g.seconds(6.5f);
        ASSERT_NE(hintsOf(g).hinted(), nullptr);
        const Rect view = g.world->visibleRect();
        int rings = 0;
        for (const DrawItem& d : g.world->drawList().items)
            if (d.art == "hint-ring") {
                ++rings;
                EXPECT_TRUE(view.contains(d.pos - d.size * 0.5f) && view.contains(d.pos + d.size * 0.5f))
                    << "round " << hintsOf(g).hinted()->name();
            }
        EXPECT_EQ(rings, 1);
    }
}

// ------------------------------------------------------------ scenery

TEST(Scenery, ATapWigglesAndSoundsAndTakesNothingFromALiveButtonUnderIt) {
    test::TestWorld g;
    registerGame(g.registry);
    g.load(5, "5-scenery.json");
    std::vector<std::string> cues;
    g.world->onEffect = [&](const EffectEvent& e) {
        if (e.kind == EffectEvent::Kind::Sound && std::string(e.name).rfind("Cue ", 0) == 0) cues.emplace_back(e.name);
    };
    auto& probe = *g.world->find("Host").get<test::Probe>();
    Object& hill = g.world->find("Hill");
    g.frame();

    // The button lies under the hill's drawing: the press is the button's alone.
    g.press(0, {0, 0});
    g.frame(3);
    EXPECT_EQ(hill.localScale().x, 3);
    g.release(0);
    g.frame(20);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Down", "Up"}));
    EXPECT_TRUE(cues.empty());

    // Two fingers on two pieces of scenery at once: both answer, and nothing else happens.
    g.world->input().push({PointerPhase::Down, 1, g.world->worldToScreen({2.2f, 0, 0})});
    g.world->input().push({PointerPhase::Down, 2, g.world->worldToScreen({-4, 2, 0})});
    g.frame(4);
    EXPECT_NE(hill.localScale().x, 3);
    EXPECT_NE(g.world->find("Hill2").localScale().x, 1);
    EXPECT_EQ(cues, (std::vector<std::string>{"Cue tune", "Cue tune"}));
    g.release(1);
    g.release(2);
    g.seconds(Scenery::kWiggleSeconds);
    EXPECT_EQ(hill.localScale().x, 3) << "back to its own scale exactly";
    EXPECT_EQ(hill.localScale().y, 3);
    EXPECT_EQ(probe.calls.size(), 2u);
}

struct SceneryCase {
    int scene;
    float settle;
    const char* item;
    Vec2 offset;  // from the item's position, clear of anything live
};

TEST(Scenery, InTheGameATapOnSceneryAdvancesNothing) {
    const SceneryCase cases[] = {
        {0, 4, "MenuHouse", {0, 0}},  // once the menu's own steps and the ads' start are over
        {1, 2, "House", {-1.2f, -0.8f}},
        {4, 2, "Tree3Art", {0, 0.5f}},
    };
    for (const SceneryCase& c : cases) {
        SCOPED_TRACE(c.item);
        test::StageWorld g(c.scene, c.settle);
        std::vector<std::string> messages, cues;
        g.world->onMessage = [&](const Object& o, std::string_view m) {
            messages.push_back(o.name() + "." + std::string(m));
        };
        g.world->onEffect = [&](const EffectEvent& e) {
            if (std::string(e.name).rfind("Cue ", 0) == 0) cues.emplace_back(e.name);
        };
        const size_t logged = g.lines.size();
        Object& item = g.obj(c.item);
        const Vec3 rest = item.localScale(), pos = item.position();
        const Vec2 at = g.at(c.item);
        g.press(0, {at.x + c.offset.x, at.y + c.offset.y});
        g.frame(3);
        EXPECT_NE(item.localScale().x, rest.x) << "it wiggles";
        g.release(0);
        g.seconds(1);
        EXPECT_EQ(cues.size(), 1u) << ::testing::PrintToString(cues);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        EXPECT_EQ(g.lines.size(), logged) << g.lines.back();
        EXPECT_EQ(item.localScale().x, rest.x);
        EXPECT_EQ(item.position().x, pos.x);
    }
}

// While the worker waits for a tap, the tap is his step; between logs, he answers it.
TEST(Scenery, TheWorkerWorksWhenLiveAndAnswersBetweenLogs) {
    test::StageWorld g(9, 2.0f);  // the first log has come
    std::vector<std::string> messages, cues;
    g.world->onMessage = [&](const Object&, std::string_view m) { messages.emplace_back(m); };
    g.world->onEffect = [&](const EffectEvent& e) {
        if (std::string(e.name).rfind("Cue ", 0) == 0) cues.emplace_back(e.name);
    };
    Object& man = g.obj("Man");
    const Vec3 rest = man.localScale();
    ASSERT_TRUE(g.live("Man"));
    g.press(0, g.at("Man"));
    g.frame(3);
    EXPECT_EQ(man.localScale().x, rest.x * 1.1f) << "a live worker grows as a pressed button, no wiggle";
    g.release(0);
    g.frame(10);
    EXPECT_EQ(messages, (std::vector<std::string>{"First"}));
    g.seconds(0.6f);
    g.tap("Man");  // the second swing cuts the log, which leaves
    g.seconds(1);
    ASSERT_FALSE(g.live("Man"));
    const size_t stepsBefore = messages.size();
    cues.clear();
    g.press(0, g.at("Man"));
    g.frame(3);
    EXPECT_NE(man.localScale().x, rest.x) << "between logs, he wiggles";
    g.release(0);
    g.seconds(Scenery::kWiggleSeconds);
    EXPECT_EQ(messages.size(), stepsBefore) << "and no step comes of it";
    EXPECT_EQ(cues, (std::vector<std::string>{"Cue cheer"}));
    EXPECT_EQ(man.localScale().x, rest.x);
}

// ------------------------------------------------------------ the ending

// With no ad to wait for, the house celebrates a beat after the last window, and the ending's
// buttons come in as they always did: big enough for small fingers, well apart.
TEST(Celebration, StartsAtOnceWithoutAnAdBesideBigEndingButtons) {
    test::StageWorld g(7, 1.7f);
    std::vector<std::string> cues;
    g.world->onEffect = [&](const EffectEvent& e) {
        if (std::string(e.name).rfind("Cue ", 0) == 0) cues.emplace_back(e.name);
    };
    for (int n = 1; n <= 5; ++n) {
        g.carry("WinS" + std::to_string(n), g.at("Win" + std::to_string(n)));
        g.release(0);
    }
    const Celebration& party = *g.obj("Final").get<Celebration>();
    EXPECT_FALSE(party.celebrating());
    const float houseY = g.at("Bg").y;
    g.seconds(0.5f);
    EXPECT_TRUE(party.celebrating());
    EXPECT_EQ(cues.back(), "Cue fanfare");
    g.seconds(Celebration::kHopSeconds + 1);
    EXPECT_EQ(g.at("Bg").y, houseY) << "the house lands where it stood";
    std::vector<Rect> buttons;
    for (const char* b : {"HomeBtn", "ReplayBtn", "RateBtn"}) {
        const auto r = g.world->drawnBounds(g.obj(b));
        ASSERT_TRUE(r) << b;
        EXPECT_GE(r->maxX - r->minX, 1.3f) << b;
        EXPECT_GE(r->maxY - r->minY, 1.3f) << b;
        auto* box = g.obj(b).get<BoxCollider>();
        EXPECT_GE(box->size.x * g.obj(b).lossyScale().x, r->maxX - r->minX - 1e-4f) << b << ": its touch area";
        buttons.push_back(*r);
    }
    EXPECT_GE(buttons[1].minX - buttons[0].maxX, 0.3f);
    EXPECT_GE(buttons[2].minX - buttons[1].maxX, 0.3f);
}

// ------------------------------------------------------------ sounds

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ContentSounds, EveryRecipeIsPlayedBySomeSceneOrStep) {
    const fs::path content(TB_CONTENT_DIR), src = content.parent_path() / "src";
    std::string everything;
    for (const char* dir : {"scenes", "prefabs"})
        for (const auto& e : fs::directory_iterator(content / dir)) everything += readAll(e.path());
    for (const auto& e : fs::recursive_directory_iterator(src))
        if (e.path().extension() == ".cpp") everything += readAll(e.path());
    for (const auto& e : fs::directory_iterator(content / "sounds")) {
        const std::string stem = e.path().stem().string();
        EXPECT_NE(everything.find("\"" + stem + "\""), std::string::npos) << stem << " is never played";
    }
}

}  // namespace
