// What keeps the game alive between the steps: idle hints, the panel's looks, scenery that
// answers a tap, every recipe in use, and the traces that stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "ads/mob_ads_network.h"
#include "app/runner/runner.h"
#include "guidance/drag_advice.h"
#include "guidance/hints.h"
#include "guidance/scenery.h"
#include "stages/celebration.h"
#include "support/probe.h"
#include "support/scenario_trace.h"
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

// ------------------------------------------------------------ the drag shown

bool drawn(test::StageWorld& g, std::string_view art) {
    for (const DrawItem& d : g.world->drawList().items)
        if (d.art == art) return true;
    return false;
}

// In each drag stage the first part, once it rests, is shown carried to its place by a ghost
// hand: a drawing only, so the part never moves and a finger on it takes it as ever.
TEST(DragDemonstration, ShowsTheFirstPartOfEachDragStageWithoutMovingItOrTakingATouch) {
    const std::pair<int, const char*> stages[] = {{2, "PieceSet1"}, {6, "PartS1"}, {7, "WinS1"}};
    for (auto [scene, partName] : stages) {
        SCOPED_TRACE(partName);
        test::StageWorld g(scene);
        std::vector<std::string> hints;
        g.world->onEffect = [&](const EffectEvent& e) {
            if (e.kind == EffectEvent::Kind::Hint) hints.push_back(std::string(e.name) + " " + std::string(e.action));
        };
        for (int f = 0; f < 300 && !hintsOf(g).demonstrated(); ++f) g.frame();
        ASSERT_EQ(nameOf(hintsOf(g).demonstrated()), partName);
        EXPECT_EQ(hints, std::vector<std::string>{std::string(partName) + " demonstrate"});
        Object& part = g.obj(partName);
        const Vec3 rest = part.position();
        bool handShown = false;
        for (int f = 0; f < 60; ++f) {
            g.frame();
            handShown |= drawn(g, "demo-hand");
            ASSERT_EQ(part.position().x, rest.x) << "frame " << f;
            ASSERT_EQ(part.position().y, rest.y) << "frame " << f;
        }
        EXPECT_TRUE(handShown);
        // Mid-way, the child presses the part: the hand steps aside and the finger has it.
        const Vec2 grip = pressSpot(part);
        g.press(0, grip);
        g.frame(2);
        EXPECT_EQ(hintsOf(g).demonstrated(), nullptr);
        g.move(0, {grip.x - 1, grip.y + 1});
        g.frame(3);
        EXPECT_NEAR(part.position().x, rest.x - 1, 1e-3f) << "the finger drags the part";
        g.release(0);
        g.seconds(2);
        EXPECT_FALSE(drawn(g, "demo-hand"));
        EXPECT_EQ(hints.size(), 1u) << "once a stage, until the idle hint brings it back";
    }
}

TEST(DragDemonstration, ComesBackWithTheIdleHintAndNotWithHintsOff) {
    for (int idleHints : {1, 0}) {
        SCOPED_TRACE(idleHints);
        test::StageWorld g;
        g.device.prefs().setInt("IdleHints", idleHints);
        std::vector<std::string> hints;
        g.world->onEffect = [&](const EffectEvent& e) {
            if (e.kind == EffectEvent::Kind::Hint) hints.push_back(std::string(e.name) + " " + std::string(e.action));
        };
        g.enter(7, 8.0f);
        if (idleHints)
            EXPECT_EQ(hints, (std::vector<std::string>{"WinS1 demonstrate", "WinS1 show", "WinS1 demonstrate"}));
        else
            EXPECT_TRUE(hints.empty());
    }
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

// The panel's look and the press's darkening are two looks laid over each other: a button held
// as its stage retires it shows pressed and used at once.
TEST(PanelLook, AHeldButtonShowsThePressAndThePanelsLookTogether) {
    test::StageWorld g(8, 1);
    Object& btn = g.obj("Btn1");
    auto drawnTint = [&] {
        const std::string_view art = btn.get<Sprite>()->currentFrame()->art;
        for (const DrawItem& d : g.world->drawList().items)
            if (d.art == art) return d.tint;
        ADD_FAILURE() << "Btn1 is not drawn";
        return Color{};
    };
    g.press(0, g.at("Btn1"));
    g.frame(3);
    const Color pressed = drawnTint();
    btn.get<PicoButton>()->setEnabled(false);
    g.frame();
    const Color both = drawnTint();
    g.release(0);
    g.seconds(1);
    const Color used = drawnTint();
    EXPECT_LT(pressed.r, 1);
    EXPECT_LT(used.r, 1);
    EXPECT_NEAR(both.r, pressed.r * used.r, 1e-6);
    EXPECT_NEAR(both.b, pressed.b * used.b, 1e-6);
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

// How wide the object's own picture is drawn: where a wiggle shows, its transform untouched.
float drawnWidth(Object& o) {
    const std::optional<Rect> r = o.world().drawnBounds(o);
    return r ? r->maxX - r->minX : 0;
}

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
    const float hillWidth = drawnWidth(hill), hill2Width = drawnWidth(g.world->find("Hill2"));

    // The button lies under the hill's drawing: the press is the button's alone.
    g.press(0, {0, 0});
    g.frame(3);
    EXPECT_EQ(drawnWidth(hill), hillWidth);
    g.release(0);
    g.frame(20);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Down", "Up"}));
    EXPECT_TRUE(cues.empty());

    // Two fingers on two pieces of scenery at once: both answer, and nothing else happens.
    g.world->input().push({PointerPhase::Down, 1, g.world->worldToScreen({2.2f, 0, 0})});
    g.world->input().push({PointerPhase::Down, 2, g.world->worldToScreen({-4, 2, 0})});
    g.frame(4);
    EXPECT_NE(drawnWidth(hill), hillWidth);
    EXPECT_NE(drawnWidth(g.world->find("Hill2")), hill2Width);
    EXPECT_EQ(hill.localScale().x, 3) << "drawn squashed, its transform untouched";
    EXPECT_EQ(cues, (std::vector<std::string>{"Cue tune", "Cue tune"}));
    g.release(1);
    g.release(2);
    g.seconds(Scenery::kWiggleSeconds);
    EXPECT_EQ(drawnWidth(hill), hillWidth) << "back to its own picture exactly";
    EXPECT_EQ(hill.localScale().x, 3);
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
        const float width = drawnWidth(item);
        const Vec2 at = g.at(c.item);
        g.press(0, {at.x + c.offset.x, at.y + c.offset.y});
        g.frame(3);
        EXPECT_NE(drawnWidth(item), width) << "it wiggles";
        EXPECT_EQ(item.localScale().x, rest.x) << "as drawn only";
        g.release(0);
        g.seconds(1);
        EXPECT_EQ(cues.size(), 1u) << ::testing::PrintToString(cues);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        EXPECT_EQ(g.lines.size(), logged) << g.lines.back();
        EXPECT_EQ(drawnWidth(item), width);
        EXPECT_EQ(item.localScale().x, rest.x);
        EXPECT_EQ(item.position().x, pos.x);
    }
}

// Every item and piece of scenery answers a tap somewhere on its drawing in every scene that
// shows it (the grass and its flowers, the house as it is built, the sun and the clouds), and
// the tap that it answers advances nothing.
TEST(Scenery, EveryItemAndPieceAnswersATapInEverySceneThatShowsIt) {
    struct Case {
        int scene;
        float settle;
        const char* place;                     // a part to place first, so that the house has begun
        std::vector<std::string> shown;        // what must be among the scene's scenery
        std::vector<std::string> hidden = {};  // (nearly) all behind another item that answers for now
    };
    const Case cases[] = {
        {1, 2, nullptr, {"Grass", "House", "sun"}},
        {2, 3, "PieceSet1", {"Grass", "Piece1", "sun", "cloud-1"}},
        {3, 2, nullptr, {"Grass", "sun"}},
        {4, 2, nullptr, {"Grass", "Tree2Art"}, {"Stump2", "Stump3", "cloud-3"}},  // behind the standing trees
        {5, 2, nullptr, {"Grass", "House1"}},
        {6, 3, "PartS1", {"Grass", "Bg", "Part1"}, {"cloud-4"}},  // behind the house
        {7, 3, "WinS1", {"Grass", "Bg", "Win1"}, {"cloud-4"}},
        {8, 1, nullptr, {"Grass", "sun"}},
        {9, 2, nullptr, {"Grass", "Man"}},
    };
    auto hidden = [](const Case& c, const std::string& name) {
        return std::find(c.hidden.begin(), c.hidden.end(), name) != c.hidden.end();
    };
    for (const Case& c : cases) {
        test::StageWorld g(c.scene, c.settle);
        if (c.place) {
            g.carry(c.place, g.at(targetOf(c.place)));
            g.frame(2);
            g.release(0);
            g.seconds(1);
            ASSERT_TRUE(g.placed(c.place)) << c.place;
        }
        std::vector<std::string> messages, cues;
        g.world->onMessage = [&](const Object& o, std::string_view m) {
            messages.push_back(o.name() + "." + std::string(m));
        };
        g.world->onEffect = [&](const EffectEvent& e) {
            if (std::string(e.name).rfind("Cue tap-", 0) == 0 || e.name == "Cue cheer") cues.emplace_back(e.name);
        };
        // A tap at `p` that the scenery answers with `sound` alone.
        auto answers = [&](Vec2 p, const std::string& sound) {
            messages.clear();
            cues.clear();
            g.press(0, p);
            g.frame(2);
            g.release(0);
            g.seconds(Scenery::kWiggleSeconds + 0.1f);
            return messages.empty() && cues == std::vector<std::string>{"Cue " + sound};
        };
        std::vector<std::pair<Scenery*, std::string>> unanswered;
        std::vector<std::string> seen;
        g.world->forEachObject([&](Object& host) {
            auto* scenery = host.get<Scenery>();
            if (!scenery) return;
            // Somewhere in the rectangle where it shows on the screen, with nothing live or nearer
            // in front; true too when none of it shows.
            const Rect screen = g.world->visibleRect();
            auto answersIn = [&](Rect b, const std::string& sound) {
                b = {std::max(b.minX, screen.minX + 0.05f), std::max(b.minY, screen.minY + 0.05f),
                     std::min(b.maxX, screen.maxX - 0.05f), std::min(b.maxY, screen.maxY - 0.05f)};
                if (b.minX >= b.maxX || b.minY >= b.maxY) return true;
                for (int i = 1; i < 8; ++i)
                    for (int j = 1; j < 8; ++j)
                        if (answers({b.minX + (b.maxX - b.minX) * static_cast<float>(i) / 8,
                                     b.minY + (b.maxY - b.minY) * static_cast<float>(j) / 8},
                                    sound))
                            return true;
                return false;
            };
            for (const Scenery::Item& item : scenery->items) {
                if (hidden(c, item.name)) continue;
                Object* o = g.world->get(item.id);
                const Sprite* sp = o ? o->get<Sprite>() : nullptr;
                if (!o || !o->activeInHierarchy() || (sp && sp->color.a <= 0.05f && o->childCount() == 0)) continue;
                seen.push_back(item.name);
                if (!answersIn(g.world->drawnBounds(*o).value_or(Rect{}), item.sound))
                    unanswered.push_back({scenery, item.name});
            }
            for (const Scenery::Piece& piece : scenery->pieces) {
                if (hidden(c, piece.art)) continue;
                seen.push_back(piece.art);
                const Vec2 at = host.transformPoint(piece.at);
                const Vec3 scale = host.lossyScale();
                const Vec2 half{piece.frame->size.x * scale.x / 2, piece.frame->size.y * scale.y / 2};
                if (!answersIn({at.x - half.x, at.y - half.y, at.x + half.x, at.y + half.y}, piece.sound))
                    unanswered.push_back({scenery, piece.art});
            }
        });
        for (const std::string& name : c.shown)
            EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << "scene " << c.scene << ": " << name;
        for (auto& [scenery, name] : unanswered)
            ADD_FAILURE() << "scene " << c.scene << ": " << name << " never answered";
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
    const float restWidth = drawnWidth(man);
    ASSERT_TRUE(g.live("Man"));
    g.press(0, g.at("Man"));
    g.frame(3);
    EXPECT_FLOAT_EQ(drawnWidth(man), restWidth * 1.1f) << "a live worker grows as a pressed button, no wiggle";
    g.release(0);
    g.frame(10);
    EXPECT_EQ(messages, (std::vector<std::string>{"First"}));
    g.seconds(0.6f);
    g.tap("Man");  // the second swing cuts the log, which leaves
    g.seconds(1);
    ASSERT_FALSE(g.live("Man"));
    const size_t stepsBefore = messages.size();
    cues.clear();
    const float width = drawnWidth(man);
    g.press(0, g.at("Man"));
    g.frame(3);
    EXPECT_NE(drawnWidth(man), width) << "between logs, he wiggles";
    g.release(0);
    g.seconds(Scenery::kWiggleSeconds);
    EXPECT_EQ(messages.size(), stepsBefore) << "and no step comes of it";
    EXPECT_EQ(cues, (std::vector<std::string>{"Cue cheer"}));
    EXPECT_EQ(man.localScale(), rest);
    EXPECT_FLOAT_EQ(drawnWidth(man), restWidth);
}

// Between logs the worker wiggles; the next log makes him live again, and a tap during the
// wiggle or just after it, in whichever order the two end, leaves him at his own size.
TEST(Scenery, TheWorkerTappedDuringOrJustAfterHisWiggleKeepsHisSize) {
    auto betweenLogs = [](test::StageWorld& g) {
        g.tap("Man");
        g.seconds(0.6f);
        g.tap("Man");  // the log is cut and leaves: he waits for the next one
        g.frame();
        EXPECT_FALSE(g.live("Man"));
    };
    int untilLive = 0;
    {
        test::StageWorld g(9, 2.0f);
        betweenLogs(g);
        while (!g.live("Man") && untilLive < 600) g.frame(), ++untilLive;
    }
    for (int wiggledBefore : {4, 12, 20, 27, 33}) {  // frames of the half-second wiggle before he is live
        SCOPED_TRACE(wiggledBefore);
        test::StageWorld g(9, 2.0f);
        Object& man = g.obj("Man");
        const float restWidth = drawnWidth(man);
        betweenLogs(g);
        g.frame(untilLive - wiggledBefore);
        g.press(0, g.at("Man"));
        g.release(0);
        while (!g.live("Man")) g.frame();
        g.tap("Man");
        g.seconds(1);
        EXPECT_EQ(man.localScale(), (Vec3{1.25f, 1.25f, 1}));
        EXPECT_FLOAT_EQ(drawnWidth(man), restWidth);
    }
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

// An ending's ad that was asked for and never opens holds the celebration back a few seconds
// at most.
TEST(Celebration, AnAdThatNeverOpensHoldsItBackAFewSecondsAtMost) {
    test::StageWorld g;
    g.device.setReachable(false);  // nothing will load, so nothing will open
    g.enter(0);                    // the ad manager lives on from the menu
    g.enter(7, 1.7f);
    ASSERT_NE(MobAdsNetwork::instance, nullptr);
    MobAdsNetwork::instance->interstitialAsked = true;
    bool fanfare = false;
    g.world->onEffect = [&fanfare](const EffectEvent& e) { fanfare = fanfare || e.name == "Cue fanfare"; };
    for (int n = 1; n <= 5; ++n) {
        g.carry("WinS" + std::to_string(n), g.at("Win" + std::to_string(n)));
        g.release(0);
    }
    g.seconds(2);
    EXPECT_FALSE(fanfare) << "the ad is given its chance";
    g.seconds(1.6f);
    EXPECT_TRUE(fanfare);
}

// The reward comes the moment the last window lands, before the ending's ad covers the house;
// the fanfare waits until the ad has closed, as it always did.
TEST(Celebration, TheChimeAndTheFirstBurstComeBeforeTheAdAndTheFanfareAfterIt) {
    // A whole round from the menu, so that the ad manager is there to ask for the ending's ad.
    RunOptions o;
    o.contentDir = TB_CONTENT_DIR;
    o.autoplay = true;
    o.traceEffects = true;
    const auto lines = test::runLines("", o);
    auto after = [&](size_t from, const std::string& type, const std::string& key, const std::string& value) {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i]["type"] == type && lines[i].value(key, "") == value) return i;
        return lines.size();
    };
    const size_t chime = after(0, "sound", "name", "Cue success");
    ASSERT_LT(chime, lines.size());
    const size_t ad = after(chime, "ads", "call", "interstitial.show"),
                 fanfare = after(chime, "sound", "name", "Cue fanfare");
    ASSERT_LT(fanfare, lines.size());
    ASSERT_LT(ad, fanfare) << "the ending's ad comes between them";
    EXPECT_EQ(lines[chime]["frame"], lines[ad]["frame"]) << "the chime in the moment the ad is asked for";
    EXPECT_GT(lines[fanfare]["frame"].get<int>(), lines[ad]["frame"].get<int>());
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
