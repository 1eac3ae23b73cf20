// The monkey on every scene: random fingers, taps, drags, the back key, network and ads faults,
// backgrounding, at an odd frame rate; nothing may log an error, and the autoplay player must
// still get out of wherever it was left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/runner/runner.h"
#include "base/files.h"
#include "support/probe.h"

namespace {

// One scene each, so that they run side by side.
class MonkeyOnScene : public ::testing::TestWithParam<int> {};

TEST_P(MonkeyOnScene, SurvivesAndStillPlaysOn) {
    const int scene = GetParam();
    tb::RunOptions o;
    o.contentDir = TB_CONTENT_DIR;
    o.scene = scene;
    o.seed = 100 + static_cast<unsigned>(scene);
    o.fps = scene % 2 ? 24 : 60;
    o.monkeyEvents = 1500;
    o.monkeyScript = (std::filesystem::temp_directory_path() /
                      ("tb-monkey-" + std::to_string(getpid()) + "-" + std::to_string(scene)))
                         .string();
    std::ostringstream out, err;
    EXPECT_EQ(tb::runScenario(o, "", out, err), 0) << err.str();
    EXPECT_NE(out.str().find("\"type\":\"monkey\""), std::string::npos) << out.str();
    EXPECT_FALSE(std::filesystem::exists(o.monkeyScript)) << "a run that broke nothing keeps no script";
}

INSTANTIATE_TEST_SUITE_P(EveryScene, MonkeyOnScene, ::testing::Range(0, 10));

// A scene the player cannot leave is a failure: reported with the seed, and the events kept as
// a script that plays again.
TEST(Monkey, AFailureKeepsItsEventsAsAScriptThatReplays) {
    tb::RunOptions o;
    o.contentDir = TB_FIXTURES_DIR;
    o.scene = 9;  // nothing to press: the player is stuck
    o.seed = 5;
    o.monkeyEvents = 200;
    o.registerExtra = tb::test::registerProbes;
    o.monkeyScript =
        (std::filesystem::temp_directory_path() / ("tb-monkey-stuck-" + std::to_string(getpid()))).string();
    std::ostringstream out, err;
    EXPECT_EQ(tb::runScenario(o, "", out, err), 1);
    EXPECT_EQ(err.str().rfind("monkey: seed 5, scene 9: stuck: autoplay: nothing changed", 0), 0u) << err.str();
    const std::string script = tb::readFile(o.monkeyScript);
    EXPECT_EQ(script.rfind("# tinybuilder-run --content " + o.contentDir + " --scene 9 --fps 60 --seed 5 ", 0), 0u);

    tb::RunOptions replay = o;
    replay.monkeyEvents = 0;
    std::ostringstream again, againErr;
    EXPECT_EQ(tb::runScenario(replay, script, again, againErr), 0) << againErr.str();
    std::filesystem::remove(o.monkeyScript);
}

}  // namespace
