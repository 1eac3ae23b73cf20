/*
 * Checks scene 7, in which five windows are dragged onto their places on a house and an ending
 * offers Home, Replay and Rate. One test plays scripted scenarios to the next scene load and reads
 * the recorded trace; the others hold a live world, move a finger in it and look at its objects
 * between frames. The scripted runs use a temporary content folder, since leaving the scene needs
 * scenes 0 and 1 to load. Whether scene 0 was entered first decides if an ad manager exists during
 * the ending, so the last test enters it before scene 7.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "ads/mob_ads_network.h"
#include "effects/effects.h"
#include "stages/final.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using nlohmann::json;
using namespace tb;
using test::expectAt;
namespace fs = std::filesystem;

namespace {

// The game's content, with a bare stand-in for the menu or the first stage while their
// scenes are not there, so that the load of Home and Replay shows in the trace either way.
std::string contentWithEndpoints() {
    const fs::path game = TB_CONTENT_DIR;
    const fs::path dir = fs::temp_directory_path() / ("tb-windows-content-" + std::to_string(std::random_device{}()));
    // Clears whatever an earlier run may have left under the same name, because creating a link
    // over an existing entry throws.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    for (const char* sub : {"art", "sounds", "prefabs", "collections"})
        fs::create_directory_symlink(game / sub, dir / sub);
    for (const auto& e : fs::directory_iterator(game / "scenes"))
        fs::create_symlink(e.path(), dir / "scenes" / e.path().filename());
    for (const char* file : {"0-menu.json", "1-demolition.json"})
        if (!fs::exists(dir / "scenes" / file))
            std::ofstream(dir / "scenes" / file) << R"({"objects": [{"prefab": "camera"}]})";
    return dir.string();
}

// Builds the content folder, plays the script on scene 7 and deletes the folder once the trace is
// complete. Deleting removes the links themselves, not the game files they point to.
test::Trace play(const std::string& scriptName) {
    const std::string content = contentWithEndpoints();
    const test::Trace t = test::play(scriptName, 7, content).untilNextScene();
    fs::remove_all(content);
    return t;
}

TEST(WindowsStage, ScenariosFitAllFiveAndLeaveByHomeOrReplay) {
    // Each row pairs a script with the last message it should send to "Final" and the scene index
    // that should load: "Home" leads to 0, "Replay" to 1.
    const struct {
        const char* script;
        const char* leave;
        int scene;
    } ways[] = {{"windows.txt", "Home", 0}, {"windows-replay.txt", "Replay", 1}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.script);
        // Checked on both passes, so the second also shows that the first playthrough left no
        // manager behind.
        ASSERT_EQ(MobAdsNetwork::instance, nullptr) << "the scene is played first, with no ad manager";
        const test::Trace t = play(way.script);
        const auto& lines = t.lines;

        std::vector<std::string> steps;
        int bursts = 0, chimes = 0;
        for (auto& l : lines) {
            // The type is tested first because a const json must have the key that [] asks for,
            // and "target" is read just for messages.
            if (l["type"] == "message" && l["target"] == "Final") steps.push_back(l["name"]);
            // The burst and the sound share the name "TaskP" and the action "play"; the line's
            // type tells them apart. value() supplies "" for lines without these keys.
            if (l.value("name", "") == "TaskP" && l.value("action", "") == "play")
                (l["type"] == "particles" ? bursts : chimes)++;
            if (l["type"] == "log" && l["level"] == "error") ADD_FAILURE() << l.dump();
        }
        EXPECT_EQ(steps, (std::vector<std::string>{"AlDrags", "Rate", way.leave}));
        EXPECT_EQ(bursts, 5);
        EXPECT_EQ(chimes, 5);

        // The early tap did nothing: every window lies where its slide-in put it.
        const float rest[5][2] = {
            {1.0785f, -2.3959f}, {0.0421f, -2.5130f}, {2.8551f, -2.4076f}, {3.8022f, -2.4076f}, {2.0915f, -2.5832f}};
        for (int n = 1; n <= 5; ++n)
            expectAt(t.dumps("WinS" + std::to_string(n))[0], rest[n - 1][0], rest[n - 1][1],
                     "window " + std::to_string(n) + " landed");
        // Window 2 carried onto the place of window 1 is not placed and jumps back.
        const json wrong = t.dumps("WinS2")[1];
        expectAt(wrong, 0.0421f, -2.5130f, "window 2 back");
        EXPECT_EQ(wrong["parent"], nullptr);
        EXPECT_EQ(wrong["sort"], 20);
        EXPECT_EQ(t.dumps("Win1")[0]["tint"][3], 0.0);
        // The last window: hidden under "Bg", with its target shown in its place.
        const json win3 = t.dumps("Win3")[0], placed3 = t.dumps("WinS3")[1];
        EXPECT_EQ(win3["tint"][3], 1.0);
        expectAt(win3, -4.94f, -1.5f, "target 3 on the house");
        EXPECT_EQ(placed3["parent"], "Bg");
        EXPECT_EQ(placed3["tint"][3], 0.0);
        const auto bg = t.dumps("Bg");
        // Each placed window becomes a child of "Bg", so the count goes from 4 to 5 as the last
        // one goes in.
        EXPECT_EQ(bg[0]["children"], 4);
        EXPECT_EQ(bg[1]["children"], 5);

        expectAt(t.dumps("HomeBtn")[0], 0.9667f, -2.4571f, "Home in");
        expectAt(t.dumps("ReplayBtn")[0], 2.0503f, -2.4571f, "Replay in");
        expectAt(t.dumps("RateBtn")[0], 3.1303f, -2.4571f, "Rate in");

        ASSERT_EQ(lines.back()["type"], "scene");
        EXPECT_EQ(lines.back()["index"], way.scene);
    }
}

// The windows scene itself, driven frame by frame.
struct Windows : test::StageWorld {
    // The default settle time must outlast the slide-in and the arming, since the tests that use
    // it drag at once.
    explicit Windows(float settle = 1.7f) : StageWorld(7, settle) {}
    static std::string win(int n) { return "WinS" + std::to_string(n); }
    static std::string target(int n) { return "Win" + std::to_string(n); }
    // The int overload hides the base class's version that takes a name, hence the qualified call.
    bool placed(int n) { return StageWorld::placed(win(n)); }
    void place(int n) {
        carry(win(n), at(target(n)));
        release(0);
    }
    Final& stage() { return *obj("Final").get<Final>(); }
};

TEST(WindowsStage, AWindowOnAnotherWindowsPlaceStaysUnplacedAndGoesBackRocking) {
    Windows g;
    Object& w = g.obj("WinS5");
    const Vec3 rest = w.localPosition();
    for (int other = 1; other <= 4; ++other) {
        g.press(0, g.at("WinS5"));
        g.move(0, g.at(Windows::target(other)));
        EXPECT_FALSE(g.placed(5)) << "on the place of window " << other;
        // While window 5 is held, its own target shows as a hint at alpha 141/255, about 0.55,
        // even when the finger is over another window's place. On release it returns to 0.
        EXPECT_EQ(g.obj("Win5").get<Sprite>()->color.a, 141.0f / 255.0f);
        EXPECT_EQ(w.localEulerAngles(), (Vec3{0, 0, 0}));
        g.release(0);
        EXPECT_EQ(w.localPosition(), rest);
        EXPECT_EQ(w.get<Sprite>()->sortingOrder, 20);
        EXPECT_EQ(g.obj("Win5").get<Sprite>()->color.a, 0.0f);
        ASSERT_NE(w.get<ButtonEffect>(), nullptr);
    }
    g.frame(10);
    EXPECT_NE(w.localEulerAngles().z, 0.0f) << "rocking again";
    EXPECT_EQ(g.bursts, 0);
    EXPECT_EQ(g.obj("Bg").childCount(), 0);
}

TEST(WindowsStage, AFingerDownDuringTheSlideInMovesNothing) {
    Windows g(1.3f);  // window 1 has landed but nothing is draggable yet
    Object& w = g.obj("WinS1");
    const Vec3 landed = w.position();
    // Pressing off centre makes a jump to the finger visible. The later move keeps the same
    // offset, so a window that followed would land exactly on its target and count as placed.
    g.press(0, {landed.x + 0.3f, landed.y + 0.2f});
    g.seconds(0.5f);  // held past the arming
    ASSERT_NE(w.get<Drag>(), nullptr);
    g.move(0, {g.at("Win1").x + 0.3f, g.at("Win1").y + 0.2f});
    g.frame(3);
    EXPECT_EQ(w.position(), landed) << "it neither jumps to the finger nor follows it";
    EXPECT_FALSE(g.placed(1));
    g.release(0);
    int rockers = 0;
    // A removed effect may still be in the component list, so those are left out of the count.
    for (auto& c : w.components()) rockers += dynamic_cast<ButtonEffect*>(c.get()) && !c->removed();
    EXPECT_EQ(rockers, 1) << "a lift without a press adds no second rocking";
    g.place(1);
    EXPECT_TRUE(g.placed(1)) << "a fresh press works";
}

TEST(WindowsStage, TheEndingComesOnceOnTheFirstFrameWithFiveWindowsIn) {
    ASSERT_EQ(MobAdsNetwork::instance, nullptr);
    Windows g;
    for (int n : {3, 1, 5, 2}) g.place(n);
    // With four windows in, the flag is still true; it turns false when the ending runs, so it
    // marks an ending yet to come.
    EXPECT_TRUE(g.stage().allWindows);
    EXPECT_EQ(g.world->tweens().countOn(g.obj("HomeBtn").id()), 0);
    g.press(0, g.at("WinS4"));
    g.move(0, g.at("Win4"));  // placed during this move; the check runs later in the same frame
    EXPECT_FALSE(g.stage().allWindows);
    for (const char* b : {"HomeBtn", "ReplayBtn", "RateBtn"})
        EXPECT_EQ(g.world->tweens().countOn(g.obj(b).id()), 1) << b;
    g.frame(20);
    g.release(0);
    g.seconds(2);
    // The slide-in tweens have finished by now. A check that fired again on later frames would
    // have started new ones.
    for (const char* b : {"HomeBtn", "ReplayBtn", "RateBtn"})
        EXPECT_EQ(g.world->tweens().countOn(g.obj(b).id()), 0) << b << " is not called in again";
    EXPECT_EQ(g.bursts, 5);
    EXPECT_EQ(g.world->sceneIndex(), 7);
}

// Played from the menu, the ad manager is there and has an interstitial ready by the ending.
TEST(WindowsStage, FromTheMenuTheEndingShowsOneInterstitial) {
    test::StageWorld g;
    // The menu creates the ad manager, which must survive the change to scene 7. That is why this
    // test uses the plain fixture: Windows would start directly in scene 7.
    g.enter(0, 4);
    g.enter(7, 1.7f);
    ASSERT_NE(MobAdsNetwork::instance, nullptr);
    auto& ads = *g.ads;
    for (int n = 1; n <= 5; ++n) {
        g.carry(Windows::win(n), g.at(Windows::target(n)));
        g.release(0);
    }
    g.seconds(2);
    int shown = 0;
    for (auto& c : ads.calls()) shown += c.call == "interstitial.show";
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ads.fullScreenShowing());
}

}  // namespace
