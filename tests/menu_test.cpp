/*
 * Checks the main menu, scene 0, in two ways. Some tests play a text script through the runner and
 * read the JSON lines it traces, where a dump line holds an object's state at that moment and the
 * last line can show a quit or the next scene. Others step a world frame by frame, send the menu
 * messages such as Rate or lay a finger on the screen, then look at the objects and the URLs the
 * device opened. Tests that need the buttons in place let the menu run for some seconds first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/runner/runner.h"
#include "interaction/pico_button.h"
#include "shell/main_menu.h"
#include "shell/parental_gate.h"
#include "support/ads_world.h"
#include "support/edited_content.h"
#include "support/scenario_trace.h"
#include "support/stage_fixture.h"

using namespace tb;
using nlohmann::json;
using tb::test::AdsWorld;

namespace {

constexpr const char* kStore = "https://play.google.com/store/apps/details?id=com.tinybuilder.game";

// Message tracing is on because tests count and compare message lines as well as dumps. The lines
// come back in trace order, which the checks on the last line rely on.
std::vector<json> play(const std::string& script, const std::string& name = "script") {
    RunOptions o;
    o.contentDir = TB_CONTENT_DIR;
    o.scene = 0;
    o.traceMessages = true;
    o.scriptName = name;
    return test::runLines(script, o);
}

// Keeps trace order, so index n is the nth time the script dumped that object. The type is tested
// before the name: these lines are const, and indexing a const json by a key it lacks is
// undefined.
std::vector<json> dumps(const std::vector<json>& lines, const std::string& name) {
    std::vector<json> out;
    for (auto& l : lines)
        if (l["type"] == "dump" && l["name"] == name) out.push_back(l);
    return out;
}

void expectAt(const json& dump, float x, float y) {
    EXPECT_NEAR(dump["pos"][0].get<float>(), x, 1e-4) << dump["name"];
    EXPECT_NEAR(dump["pos"][1].get<float>(), y, 1e-4) << dump["name"];
}

// An object without a PicoButton reads as disabled, just like one whose button is switched off.
bool buttonEnabled(const json& dump) {
    for (auto& c : dump["components"])
        if (c["type"] == "PicoButton") return c["enabled"];
    return false;
}

TEST(Menu, ScenarioVisitsEveryPanelAndPlayLoadsTheFirstStage) {
    const auto lines = play(test::scenarioText("menu.txt"), "menu.txt");
    std::vector<std::string> steps;
    // Messages to the gate and the ads manager are left out, so the list holds the menu's own
    // steps, and the comparison below fixes their order and number.
    for (auto& l : lines)
        if (l["type"] == "message" && l["target"] != "ParentalGate" && l["target"] != "AdsManager")
            steps.push_back(l["name"]);
    EXPECT_EQ(steps, (std::vector<std::string>{"BtnsM", "PrivatePolicyCalling", "OkBtnCalling", "No", "Rate", "Play"}));

    const auto title = dumps(lines, "Title");
    ASSERT_EQ(title.size(), 1u);
    expectAt(title[0], -2.2151f, 3.4703f);
    // Rocking between +5 and -5 degrees.
    const float z = title[0]["rot"][2];
    // The angle may come signed or wrapped to 0-360, so a tilt of -3 degrees passes as -3 or as
    // 357. The 0.01 leaves room for rounding at the ends.
    EXPECT_TRUE((z >= -5.01f && z <= 5.01f) || (z >= 354.99f && z <= 360.0f)) << z;
    const auto play = dumps(lines, "PlayBtn"), rate = dumps(lines, "RateBtn");
    // Stops the test here if a dump is missing, since play[1] and play[2] are indexed further
    // down.
    ASSERT_EQ(play.size(), 3u);
    expectAt(play[0], -0.3692f, -2.1905f);
    expectAt(rate[0], -2.2394f, -2.5645f);
    EXPECT_GT(play[0]["scale"][0].get<float>(), 1.0f);  // pulsing towards 1.1

    const auto privacy = dumps(lines, "PrivacyPolicy"), privacyBtn = dumps(lines, "PrivacyPolicyBTn");
    EXPECT_TRUE(privacy[0]["active"]);
    EXPECT_FALSE(privacyBtn[0]["active"]);
    EXPECT_FALSE(privacy[1]["active"]);
    EXPECT_TRUE(privacyBtn[1]["active"]);
    const auto dialog = dumps(lines, "Dialogbox");
    ASSERT_EQ(dialog.size(), 3u);
    EXPECT_FALSE(dialog[0]["active"]);  // the back key did nothing over the notice
    EXPECT_TRUE(dialog[1]["active"]);
    EXPECT_FALSE(buttonEnabled(play[1]));
    EXPECT_FALSE(buttonEnabled(rate[1]));
    // The privacy button was dumped once more than the dialog by this point: its third dump goes
    // with the open question, its fourth with the question answered.
    EXPECT_FALSE(privacyBtn[2]["active"]);
    EXPECT_FALSE(dialog[2]["active"]);
    EXPECT_TRUE(buttonEnabled(play[2]));
    EXPECT_TRUE(privacyBtn[3]["active"]);

    EXPECT_TRUE(dumps(lines, "ParentalGate")[0]["active"]);
    int gateClosed = 0;
    for (auto& l : lines) gateClosed += l["type"] == "message" && l["name"] == "Close";
    EXPECT_EQ(gateClosed, 1);
    EXPECT_EQ(lines.back()["type"], "scene");
    EXPECT_EQ(lines.back()["index"], 1);
}

// At 0.3 s the buttons are still on their way. The question must disable them without stopping
// them, so 3 s later they stand at the same resting places as in the scenario above, still
// disabled because nobody has answered.
TEST(Menu, BackBeforeTheButtonsArriveStillAsksAndTheyKeepMoving) {
    const auto lines = play("wait 0.3\nkey back\ndump Dialogbox PlayBtn RateBtn\nwait 3\ndump PlayBtn RateBtn\n");
    EXPECT_TRUE(dumps(lines, "Dialogbox")[0]["active"]);
    const auto play = dumps(lines, "PlayBtn"), rate = dumps(lines, "RateBtn");
    EXPECT_FALSE(buttonEnabled(play[0]));
    EXPECT_FALSE(buttonEnabled(rate[0]));
    expectAt(play[1], -0.3692f, -2.1905f);
    expectAt(rate[1], -2.2394f, -2.5645f);
    EXPECT_FALSE(buttonEnabled(play[1]));
}

TEST(Menu, YesQuits) {
    const auto lines = play("wait 1\nkey back\ntapobj YesBtn\nwait 1\n");
    EXPECT_EQ(lines.back()["type"], "quit");
}

TEST(Menu, RateOpensTheStoreOnlyAfterTheGrownUpsAnswer) {
    AdsWorld w;
    w.seconds(2.7f);
    w.world->send(w.world->find("MainMenu"), "Rate");
    w.frame();
    ASSERT_TRUE(ParentalGate::isOpen(*w.world));
    // A second Rate while the question is up makes no second gate.
    w.world->send(w.world->find("MainMenu"), "Rate");
    int gates = 0;
    w.world->forEachObject([&](Object& o) { gates += o.get<ParentalGate>() != nullptr; });
    EXPECT_EQ(gates, 1);
    ParentalGate& gate = *w.world->find("ParentalGate").get<ParentalGate>();
    for (int digit : gate.answer) {
        // Runs before each digit is sent, so the store must stay shut until the last one is in.
        EXPECT_TRUE(w.device.openedUrls().empty());
        w.world->send(gate.object(), "Digit", digit);
        w.frame();
    }
    // Comparing the whole list also proves that two Rate messages opened the page only once.
    EXPECT_EQ(w.device.openedUrls(), std::vector<std::string>{kStore});
    EXPECT_FALSE(ParentalGate::isOpen(*w.world));
    // Back in the menu, the buttons live again.
    EXPECT_TRUE(w.world->find("PlayBtn").get<PicoButton>()->enabled());
}

TEST(Menu, BackKeyClosesTheGateAndThatHoldAsksNothingMore) {
    AdsWorld w;
    w.seconds(2.7f);
    w.world->send(w.world->find("MainMenu"), "Rate");
    w.frame();
    w.world->input().pushBack(true);
    w.frame(3);  // held on: the gate went with the press, the exit question does not follow
    EXPECT_FALSE(ParentalGate::isOpen(*w.world));
    EXPECT_FALSE(w.world->find("Dialogbox").activeSelf());
    // The key has to be seen up for a frame, or the next push would only continue the same hold.
    w.world->input().pushBack(false);
    w.frame();
    w.world->input().pushBack(true);
    w.frame();
    EXPECT_TRUE(w.world->find("Dialogbox").activeSelf());  // a new press over the menu asks as ever
    EXPECT_TRUE(w.device.openedUrls().empty());
}

TEST(Menu, GateCoversTheMenuSoItsButtonsTakeNoPress) {
    AdsWorld w;
    w.seconds(2.7f);
    w.world->send(w.world->find("MainMenu"), "Rate");
    w.frame(2);
    // The finger goes exactly where Play is drawn, so only the gate stands between it and the
    // button. The 30 frames after the lift give a scene load time to show.
    const Vec3 at = w.world->find("PlayBtn").position();
    w.press(0, {at.x, at.y});
    w.frame(3);
    w.release(0);
    w.frame(30);
    EXPECT_EQ(w.world->sceneIndex(), 0);
}

TEST(Menu, WithTheGateOffRateOpensTheStoreAtOnce) {
    // Declared before the world, so it is destroyed after it and the edited folder's path outlives
    // its user.
    test::EditedContent content("tb-menu-gate-off", [](json& s) { s["parentalGate"] = false; });
    AdsWorld w(true, std::nullopt, content.dir);
    w.seconds(2.7f);
    w.world->send(w.world->find("MainMenu"), "Rate");
    // No frame runs after the message: without a gate the page opens while Rate is being handled.
    EXPECT_EQ(w.device.openedUrls(), std::vector<std::string>{kStore});
    EXPECT_FALSE(ParentalGate::isOpen(*w.world));
}

// The store page is the one the settings name, through the gate as ever.
TEST(Menu, RateOpensTheStorePageTheSettingsName) {
    test::EditedContent content("tb-menu-store", [](json& s) { s["store"]["url"] = "https://example.com/our-page"; });
    AdsWorld w(true, std::nullopt, content.dir);
    w.seconds(2.7f);
    w.world->send(w.world->find("MainMenu"), "Rate");
    w.frame();
    ParentalGate& gate = *w.world->find("ParentalGate").get<ParentalGate>();
    // The loop walks a copy of the digits, so it does not depend on the gate's own array while the
    // answers change the gate.
    for (int digit : std::vector<int>(std::begin(gate.answer), std::end(gate.answer))) {
        w.world->send(gate.object(), "Digit", digit);
        w.frame();
    }
    EXPECT_EQ(w.device.openedUrls(), std::vector<std::string>{"https://example.com/our-page"});
}

// The browser's back button arrives pressed and let go between two frames.
TEST(Menu, BackPressedAndLetGoWithinAFrameAsksAboutQuitting) {
    const auto lines = play("wait 2.7\nkey back quick\nframes 1\ndump Dialogbox\n");
    EXPECT_TRUE(dumps(lines, "Dialogbox").at(0)["active"]);
}

// A button hidden while a finger rests on it must come back alive and at its own size.
TEST(Menu, ButtonHiddenUnderAFingerStillWorksWhenShownAgain) {
    const auto privacy = play(
        "wait 2.7\n"
        "press 1 5.75 2.4\n"  // resting on the privacy button
        "frames 5\n"
        "key back\n"  // the exit question hides it under the finger
        "release 1\n"
        "tapobj NoBtn\n"
        "wait 0.5\n"
        "dump PrivacyPolicyBTn\n"
        "tapobj PrivacyPolicyBTn\n"
        "wait 0.1\n"
        "dump PrivacyPolicy\n");
    const json button = dumps(privacy, "PrivacyPolicyBTn").at(0);
    // A button that kept its pressed size when it was hidden would show here as a scale other than
    // 1.
    EXPECT_NEAR(button["scale"][0].get<float>(), 1.0f, 1e-4);
    EXPECT_TRUE(dumps(privacy, "PrivacyPolicy").at(0)["active"]);

    // A finger on Yes while another taps No; the question asked again, Yes now quits.
    const auto yes = play(
        "wait 2.7\n"
        "key back\n"
        "wait 0.2\n"
        "press 1 -1.4 -0.7\n"
        "frames 5\n"
        "tapobj NoBtn\n"
        "release 1\n"
        "wait 0.5\n"
        "key back\n"
        "wait 0.2\n"
        "tapobj YesBtn\n"
        "wait 0.5\n");
    EXPECT_EQ(yes.back()["type"], "quit");
}

// Play's scale is its looping tween's; held, the button grows the drawing over it, and the two
// never write one value (the test world names a second writer).
TEST(Menu, PlayHeldGrowsOverItsOwnBreathing) {
    test::StageWorld g(0, 3);
    Object& play = g.obj("PlayBtn");
    const float art = play.get<Sprite>()->currentFrame()->size.x;
    // Gives 0 when nothing is drawn, so a vanished button fails the width checks.
    auto drawnWidth = [&] {
        const std::optional<Rect> r = g.world->drawnBounds(play);
        return r ? r->maxX - r->minX : 0;
    };
    g.press(0, g.at("PlayBtn"));
    // The growth must be complete after these four frames, as the first pass of the loop already
    // expects the full 1.1.
    g.frame(4);
    std::set<float> scales;
    for (int i = 0; i < 10; ++i, g.frame()) {
        scales.insert(play.localScale().x);
        // The two factors multiply: with the tween at 1.05, the drawing is 1.155 times the art's
        // width while the object's own scale still reads 1.05.
        EXPECT_NEAR(drawnWidth(), art * play.localScale().x * 1.1f, 1e-4);
    }
    // A tween stopped by the finger would leave a single value in the set; ten samples must give
    // at least six.
    EXPECT_GT(scales.size(), 5u) << "the tween goes on breathing under the finger";
    // Cancelled rather than released, because a lift over Play would start the game and the button
    // could not be measured again.
    g.world->input().cancelAll();
    g.frame(10);
    EXPECT_NEAR(drawnWidth(), art * play.localScale().x, 1e-4);
}

// Focus lost, a hidden tab, the system taking the touch: a cancel is not a lift over Play.
TEST(Menu, CancelledTouchOnPlayStartsNothing) {
    // Four runs: each finger once with its own cancel and once with a pause and resume, which name
    // no finger. The last second leaves time for a wrongly started scene 1 to appear in the trace.
    for (const std::string finger : {"0", "1"}) {
        for (const std::string& end : {"cancel " + finger, std::string("pause\nresume")}) {
            const auto lines = play("wait 2.7\npress " + finger + " -0.3692 -2.1905\nframes 10\n" + end + "\nwait 1\n");
            for (auto& l : lines) EXPECT_FALSE(l["type"] == "scene" && l["index"] == 1) << finger << ": " << end;
        }
    }
}

}  // namespace
