// Assisted play: a tap on the live tool or part makes its drag through the same handlers.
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

struct Round {
    int exitCode;
    std::vector<json> steps;  // messages and log lines, in order
};

Round playOneRound(bool assisted) {
    RunOptions o;
    o.autoplay = true;
    o.tapsOnly = assisted;
    o.traceMessages = true;
    o.contentDir = TB_CONTENT_DIR;
    o.prefs = {{kAssistedPlayKey, assisted ? 1 : 0}};
    std::ostringstream trace, errors;
    Round r{runScenario(o, "", trace, errors), {}};
    std::istringstream in(trace.str());
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line);
        if (j["type"] == "message") r.steps.push_back({j["target"], j["name"]});
        if (j["type"] == "log" || j["type"] == "scene") r.steps.push_back(j["type"] == "log" ? j["text"] : j["index"]);
    }
    EXPECT_EQ(errors.str(), "");
    return r;
}

TEST(AssistedPlay, TapsAloneFinishEveryStageWithTheSameStepsAsADraggedRound) {
    const Round dragged = playOneRound(false), tapped = playOneRound(true);
    EXPECT_EQ(tapped.exitCode, 0);
    EXPECT_EQ(tapped.steps, dragged.steps);
}

TEST(AssistedPlay, ATapOnAPartPlacesItAfterTheHandHasCarriedIt) {
    test::StageWorld g(2, 1.7f);  // the house pieces have landed
    g.device.prefs().setInt(kAssistedPlayKey, 1);
    g.tap("PieceSet1");
    EXPECT_TRUE(HelpingHand::busy(*g.world));
    EXPECT_FALSE(g.placed("PieceSet1")) << "the hand takes its time, as a hand would";
    g.tap("PieceSet2");  // a tap meanwhile starts no second hand, and the part goes back as always
    g.seconds(HelpingHand::kTravelSeconds);
    EXPECT_TRUE(g.placed("PieceSet1"));
    EXPECT_FALSE(g.placed("PieceSet2"));
    EXPECT_FALSE(HelpingHand::busy(*g.world));

    // A child who drags still can, and no hand comes.
    g.carry("PieceSet2", g.at("Piece2"));
    g.release(0);
    EXPECT_TRUE(g.placed("PieceSet2"));
    EXPECT_FALSE(HelpingHand::busy(*g.world));

    g.device.prefs().setInt(kAssistedPlayKey, 0);
    g.tap("PieceSet3");
    g.seconds(2);
    EXPECT_FALSE(g.placed("PieceSet3")) << "off, a tap is only a press and a lift";
}

}  // namespace
