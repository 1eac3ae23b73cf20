#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"
#include "base/hash.h"
#include "support/scenario_trace.h"

using nlohmann::json;
using tb::fnv1a64;

namespace {

struct Played {
    int code;
    std::string trace, errors;
    std::vector<json> lines;
};

Played autoplay(int rounds, std::string content = TB_CONTENT_DIR, int scene = 0, int idleHints = 1) {
    tb::RunOptions o;
    if (idleHints != 1) o.prefs.push_back({"IdleHints", idleHints});
    o.contentDir = std::move(content);
    o.scene = scene;
    o.autoplay = true;
    o.rounds = rounds;
    o.traceEffects = true;
    o.traceMessages = true;
    o.checkWriters = true;
    std::ostringstream out, err;
    Played p{tb::runScenario(o, "", out, err), out.str(), err.str(), {}};
    std::istringstream in(p.trace);
    for (std::string line; std::getline(in, line);) p.lines.push_back(json::parse(line));
    return p;
}

std::string hex(std::uint64_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Where two traces part: the first differing line with its number, both versions; "" when equal.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool moreA = static_cast<bool>(std::getline(ia, la)), moreB = static_cast<bool>(std::getline(ib, lb));
        if (!moreA && !moreB) return "";
        if (moreA != moreB || la != lb)
            return "line " + std::to_string(n) + ":\n  first:  " + (moreA ? la : "(ended)") +
                   "\n  second: " + (moreB ? lb : "(ended)");
    }
}

// The two-round trace as `tinybuilder-run --autoplay --rounds 2 --trace-messages --trace-effects`
// prints it, by its FNV-1a 64 value.
constexpr std::uint64_t kTwoRoundTrace = 0x6499f195c2ebaefcull;

// The whole trace with the idle hints off and the newer grown-ups' settings (one-switch play,
// the language) at their defaults, less the sounds of scenery answering the player's taps that
// land on nothing live (the grass, the house) and the chime as the last window lands: as it was
// before the drags were shown, the grass and the house answered and the reward came at once,
// line for line.
constexpr std::uint64_t kTwoRoundTraceWithHintsOff = 0x273094589db029e6ull;
bool answerOrChime(const json& l) {
    const std::string name = l.value("name", "");
    return l["type"] == "sound" && (name.rfind("Cue tap-", 0) == 0 || name == "Cue success");
}

// The same trace before the sounds around the steps, the idle hints and the ending's
// celebration came: every step, log line and timing of it is still there, line for line.
constexpr std::uint64_t kTwoRoundTraceOfTheStepsAlone = 0xf3db65197df3a0a4ull;

// The lines those added: sounds played as cues, hints shown and hidden, the ending's confetti.
bool addedAroundTheSteps(const json& l) {
    const std::string name = l.value("name", "");
    return (l["type"] == "sound" && name.rfind("Cue ", 0) == 0) || l["type"] == "hint" ||
           (l["type"] == "particles" && name == "Final");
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
    EXPECT_EQ(tb::test::writerReports(a.lines), std::vector<std::string>{}) << "one writer per value";
}

TEST(WholeGame, TwoRoundsRepeatExactlyAndMatchThePinnedTrace) {
    const Played a = autoplay(2), b = autoplay(2);
    ASSERT_EQ(a.code, 0) << a.errors;
    EXPECT_EQ(firstDifference(a.trace, b.trace), "") << "the run repeats exactly";
    EXPECT_EQ(hex(fnv1a64(a.trace)), hex(kTwoRoundTrace))
        << "The two-round trace is not the one pinned here: a step, a timing, an effect or a log line "
           "moved, between builds or through a change. Compare the output of `tinybuilder-run --autoplay "
           "--rounds 2 --trace-messages --trace-effects` with the previous build's. Only when every "
           "difference is intended, set kTwoRoundTrace to the new value in the same commit that changes "
           "the game, and say in that commit why the trace changed.";
}

TEST(WholeGame, WithHintsOffTheTraceIsTheStepsTraceAndTheNewEffectsOnly) {
    const Played a = autoplay(2, TB_CONTENT_DIR, 0, 0);
    ASSERT_EQ(a.code, 0) << a.errors;
    std::string steps, withoutScenery;  // the latter: less the answers and the chime
    int added = 0, hints = 0;
    std::istringstream in(a.trace);
    for (std::string line; std::getline(in, line);) {
        const json l = json::parse(line);
        hints += l["type"] == "hint";
        if (!answerOrChime(l)) withoutScenery += line + "\n";
        if (addedAroundTheSteps(l)) {
            ++added;
            continue;
        }
        steps += line + "\n";
    }
    EXPECT_EQ(hints, 0);
    EXPECT_GT(added, 0);
    EXPECT_EQ(hex(fnv1a64(steps)), hex(kTwoRoundTraceOfTheStepsAlone));
    EXPECT_EQ(hex(fnv1a64(withoutScenery)), hex(kTwoRoundTraceWithHintsOff));
}

TEST(WholeGame, AStuckPlayerNamesTheSceneAndWhatItSaw) {
    const Played p = autoplay(1, TB_FIXTURES_DIR, 9);
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.errors.rfind("autoplay: nothing changed for 60 s of game time in scene 9; live buttons: []", 0), 0u)
        << p.errors;
}

}  // namespace
