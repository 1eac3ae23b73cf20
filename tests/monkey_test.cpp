// A flood of small hands: many fingers and the mouse pressing, dragging and letting go at
// random all over every scene. Nothing may crash, hang, or log an error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "app/runner/runner.h"

namespace {

std::string monkeyScript(unsigned seed, int frames) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-6.3f, 6.3f), y(-3.5f, 3.5f);
    std::uniform_int_distribution<int> finger(0, 5), action(0, 9);
    bool down[6] = {};
    std::ostringstream s;
    for (int i = 0; i < frames; ++i) {
        const int f = finger(rng);
        const int a = action(rng);
        if (!down[f] && a < 4) {
            s << "press " << f << ' ' << x(rng) << ' ' << y(rng) << '\n';
            down[f] = true;
        } else if (down[f] && a < 7) {
            s << "move " << f << ' ' << x(rng) << ' ' << y(rng) << '\n';
        } else if (down[f]) {
            s << "release " << f << '\n';
            down[f] = false;
        } else {
            s << "frames 1\n";
        }
        if (a == 9 && i % 97 == 0) s << "key back\n";
    }
    for (int f = 0; f < 6; ++f)
        if (down[f]) s << "release " << f << '\n';
    s << "wait 3\n";
    return s.str();
}

TEST(Monkey, EverySceneSurvivesAFloodOfTouches) {
    for (int scene = 0; scene <= 9; ++scene) {
        tb::RunOptions o;
        o.contentDir = TB_CONTENT_DIR;
        o.scene = scene;
        std::ostringstream out, err;
        const int code = tb::runScenario(o, monkeyScript(100 + static_cast<unsigned>(scene), 1800), out, err);
        EXPECT_EQ(code, 0) << "scene " << scene << ": " << err.str();
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            const auto j = nlohmann::json::parse(line);
            if (j.value("type", "") == "log" && j.value("level", "") == "error")
                ADD_FAILURE() << "scene " << scene << ": " << j.dump();
            if (j.value("type", "") == "quit") break;  // the exit question was answered Yes
        }
    }
}

}  // namespace
