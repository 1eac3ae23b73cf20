// The real program in a real X server: a press on the button and a drag of the block, sent by
// xdotool through X and SDL, reach the game. Skipped where there is no Xvfb or xdotool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Walks the PATH entries in order and stops at the first that holds an executable of this name.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        // With no colon left, find gives npos, and the minimum turns that into the end of the
        // string. For "/usr/bin:/bin" the ends are 8 and 13, then start is 14 and the loop stops.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::vector<nlohmann::json> readTrace(const fs::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // The false turns exceptions off, so a line that is not whole JSON comes back discarded
        // and is skipped.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) lines.push_back(j);
    }
    return lines;
}

TEST(SdlWindow, PressAndDragThroughXReachTheGame) {
    for (const char* tool : {"xvfb-run", "Xvfb", "xdotool"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";

    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("tb-window-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path trace = dir / "trace.jsonl", started = dir / "started", script = dir / "play.sh";
    // Every wait is on something the game wrote, bounded, never a guess at how fast it runs.
    std::ofstream(script) << R"(#!/bin/sh
set -u
touch ")" << started.string()
                          << R"("
# The X and GL libraries keep a few allocations to the end; a sanitizer build must not call
# that the program's failure (the in-process tests watch for the program's own leaks).
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" ")"
                          << TB_DESKTOP << R"(" --content ")" << TB_FIXTURES_DIR << R"(" --scene 71 --size 1280x720 \
    --trace ")" << trace.string()
                          << R"(" --prefs ")" << (dir / "prefs").string() << R"(" &
game=$!
waitfor() { n=0; until grep -q "$1" ")"
                          << trace.string() << R"(" 2>/dev/null; do
    n=$((n+1)); [ $n -gt 600 ] && { kill $game; exit 3; }; sleep 0.1; done; }
waitfor 'First frame'
win=$(xdotool search --sync --name 'Tiny Builder' | head -n 1)
# The button at world (3, 0) and the block at (-3, 0), on a 1280 x 720 window.
xdotool mousemove --window "$win" 940 360 mousedown 1
waitfor '"phase":"down"'
xdotool mouseup 1
waitfor '"name":"Up"'
xdotool mousemove --window "$win" 340 360 mousedown 1
for i in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove --window "$win" $((340 + 30 * i)) $((360 + 20 * i)); sleep 0.02; done
xdotool mouseup 1
waitfor '"x":640.0,"y":560.0'
sleep 0.3
kill -TERM $game
wait $game
)";
    // The -a picks a free display number, and timeout bounds the whole run, beyond the script's
    // own waits.
    const std::string command = "timeout 120 xvfb-run -a -s '-screen 0 1280x720x24' sh '" + script.string() + "' > '" +
                                (dir / "out.txt").string() + "' 2>&1";
    // The script ends with the game's own exit status, so 0 also means the game left cleanly on
    // SIGTERM. A wait that runs out exits with 3.
    const int rc = std::system(command.c_str());
    // The script touches this file first. If it is absent the script never ran, which is a skip
    // and not a failure, so this comes before the check of rc.
    if (!fs::exists(started)) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no X server could be started";
    }
    // A failure here returns before the folder is removed, so the output stays to be read.
    ASSERT_EQ(rc, 0) << "see " << (dir / "out.txt");

    bool pressedUp = false, onlyMouse = true;
    nlohmann::json handle;
    for (const auto& j : readTrace(trace)) {
        if (j["type"] == "message" && j["target"] == "Target" && j["name"] == "Up") pressedUp = true;
        if (j["type"] == "pointer" && j["id"] != 0) onlyMouse = false;
        // Later dumps overwrite earlier ones, leaving the block's last recorded state.
        if (j["type"] == "dump" && j["name"] == "Handle") handle = j;
    }
    EXPECT_TRUE(pressedUp) << "the button's TouchUp message";
    EXPECT_TRUE(onlyMouse) << "a mouse is pointer 0 and nothing else";
    ASSERT_FALSE(handle.is_null()) << "the final dump of the objects";
    // Dragged from (-3, 0) to the pixel (640, 560), which is world (0, -2).
    EXPECT_NEAR(handle["pos"][0].get<double>(), 0, 0.02);
    // A world unit is 100 pixels and pixel y runs downwards: (360 - 560) / 100 = -2.
    EXPECT_NEAR(handle["pos"][1].get<double>(), -2, 0.02);
    fs::remove_all(dir);
}

}  // namespace
