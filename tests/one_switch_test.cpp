// One-switch play: a touch anywhere, or any key, makes the child's next step, shown first.
#include "guidance/one_switch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"
#include "guidance/helping_hand.h"
#include "shell/grown_ups.h"
#include "support/stage_fixture.h"

using namespace tb;
using nlohmann::json;

namespace {

// Messages, log lines and scene loads of one autoplay round, in order.
std::vector<json> stepsOfARound(bool oneSwitch, int& exitCode) {
    RunOptions o;
    o.autoplay = true;
    o.oneSwitch = oneSwitch;
    if (oneSwitch) o.prefs = {{kOneSwitchKey, 1}};
    o.traceMessages = true;
    o.contentDir = TB_CONTENT_DIR;
    std::ostringstream trace, errors;
    exitCode = runScenario(o, "", trace, errors);
    EXPECT_EQ(errors.str(), "");
    std::vector<json> steps;
    std::istringstream in(trace.str());
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line);
        if (j["type"] == "message") steps.push_back({j["target"], j["name"]});
        if (j["type"] == "log" || j["type"] == "scene") steps.push_back(j["type"] == "log" ? j["text"] : j["index"]);
    }
    return steps;
}

TEST(OneSwitch, TapsAnywhereFinishTheGameWithTheSameStepsAsADraggedRound) {
    int draggedCode = 0, switchedCode = 0;
    const std::vector<json> dragged = stepsOfARound(false, draggedCode), switched = stepsOfARound(true, switchedCode);
    EXPECT_EQ(switchedCode, 0);
    EXPECT_EQ(switched, dragged);
}

// The glow the switch shows round the thing it will use.
bool ringShown(test::StageWorld& g) {
    for (const DrawItem& d : g.world->drawList().items)
        if (d.art == "hint-ring") return true;
    return false;
}

TEST(OneSwitch, ATouchAnywhereOrAKeyShowsTheNextThingThenUsesItAndNeverTouchesTheGame) {
    test::StageWorld g;
    g.device.prefs().setInt("IdleHints", 0);  // the only ring is the switch's
    g.device.prefs().setInt(kOneSwitchKey, 1);
    g.enter(8, 1.0f);  // digging: the first of three buttons is live
    std::vector<std::string> messages;
    g.world->onMessage = [&](const Object& o, std::string_view m) {
        messages.push_back(o.name() + "." + std::string(m));
    };

    // A finger right on the live button: it is the child's signal, not a press of the button.
    ASSERT_TRUE(g.live("Btn1"));
    g.press(1, g.at("Btn1"));
    g.frame(2);
    g.release(1);
    g.frame(2);
    EXPECT_TRUE(ringShown(g)) << "the thing to use glows first";
    EXPECT_TRUE(messages.empty());
    g.seconds(static_cast<float>(OneSwitch::kGlowSeconds) + 0.3f);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().rfind("DigFilling.", 0), 0u) << messages.front();
    EXPECT_FALSE(g.live("Btn1")) << "Btn1 was pressed for the child";
    EXPECT_FALSE(ringShown(g));

    // In a drag stage a key is the signal too, and the helping hand carries the part.
    test::StageWorld d;
    d.device.prefs().setInt(kOneSwitchKey, 1);
    d.enter(7, 2.0f);
    d.world->input().pushKey();
    d.seconds(static_cast<float>(OneSwitch::kGlowSeconds) + 0.2f);
    EXPECT_TRUE(HelpingHand::busy(*d.world));
    d.seconds(HelpingHand::kTravelSeconds + 0.5f);
    EXPECT_TRUE(d.placed("WinS1"));
}

TEST(OneSwitch, OffATouchIsATouchAndAKeyDoesNothing) {
    test::StageWorld g(7, 2.0f);
    g.world->input().pushKey();
    g.seconds(2);
    EXPECT_FALSE(HelpingHand::busy(*g.world));
    g.carry("WinS1", g.at("Win1"));
    g.release(0);
    EXPECT_TRUE(g.placed("WinS1"));
}

}  // namespace
