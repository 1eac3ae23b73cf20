#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"

using nlohmann::json;

namespace {

struct Played {
    int code;
    std::string trace, errors;
    std::vector<json> lines;
};

Played autoplay(int rounds, std::string content = TB_CONTENT_DIR, int scene = 0) {
    tb::RunOptions o;
    o.contentDir = std::move(content);
    o.scene = scene;
    o.autoplay = true;
    o.rounds = rounds;
    o.traceEffects = true;
    o.traceMessages = true;
    std::ostringstream out, err;
    Played p{tb::runScenario(o, "", out, err), out.str(), err.str(), {}};
    std::istringstream in(p.trace);
    for (std::string line; std::getline(in, line);) p.lines.push_back(json::parse(line));
    return p;
}

TEST(WholeGame, TwoRoundsVisitEverySceneInOrderWithOneMusicAndTheirInterstitials) {
    const Played a = autoplay(2);
    ASSERT_EQ(a.code, 0) << a.errors;
    std::vector<int> scenes;
    int musicPlays = 0, musicStops = 0, interstitialAsks = 0;
    for (auto& l : a.lines) {
        if (l["type"] == "scene") scenes.push_back(l["index"]);
        if (l["type"] == "sound" && l["name"] == "Music") (l["action"] == "play" ? musicPlays : musicStops)++;
        if (l["type"] == "ads" && l["call"] == "interstitial.isLoaded") ++interstitialAsks;
    }
    EXPECT_EQ(scenes, (std::vector<int>{0, 1, 8, 4, 9, 3, 2, 5, 6, 7, 0, 1, 8, 4, 9, 3, 2, 5, 6, 7, 1}));
    EXPECT_EQ(musicPlays, 1) << "the music starts once and never restarts";
    EXPECT_EQ(musicStops, 0);
    EXPECT_EQ(interstitialAsks, 4) << "frame cutting and the ending ask once each round";

    const Played b = autoplay(2);
    EXPECT_EQ(std::hash<std::string>{}(a.trace), std::hash<std::string>{}(b.trace)) << "the run repeats exactly";
}

TEST(WholeGame, AStuckPlayerNamesTheSceneAndWhatItSaw) {
    const Played p = autoplay(1, TB_FIXTURES_DIR, 9);
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.errors.rfind("autoplay: nothing changed for 60 s of game time in scene 9; live buttons: []", 0), 0u)
        << p.errors;
}

}  // namespace
