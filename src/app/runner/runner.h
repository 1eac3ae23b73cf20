#pragma once
// tinybuilder-run: plays a scenario script on the headless device and writes a trace of
// JSON lines. Tests use it in-process through runScenario.
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "core/world.h"

namespace tb {

class Registry;
class World;

struct RunOptions {
    std::string contentDir = "content";
    // --pack FILE: the whole content from one pack instead of the folder.
    std::string packFile;
    int scene = 0;
    int fps = 60;
    unsigned seed = 1;
    float width = 1280, height = 720;  // --size WxH: the headless screen
    bool offline = false;
    std::vector<std::pair<std::string, int>> prefs;
    bool traceMessages = false;
    bool traceEffects = false;
    std::string scriptName = "script";
    // --png: the last frame as a picture (only when built with the desktop device).
    std::string pngFile;
    // --autoplay [--rounds N]: the autoplay player plays the whole game from the start scene.
    bool autoplay = false;
    int rounds = 1;
    // --taps-only: the player never drags (assisted play makes the drags for its taps).
    bool tapsOnly = false;
    bool oneSwitch = false;  // one-switch play on, and the player taps anywhere
    // --monkey N: N random events (see monkey.h), then the autoplay player must leave the scene.
    // The events played go to monkeyScript (--monkey-script; monkey-SEED-sceneK.txt by default),
    // which is removed when nothing broke. Exit code 1 on a failure, with the replay command.
    int monkeyEvents = 0;
    std::string monkeyScript;
    // --timing: how fast the autoplay ran and its slowest frame, on the error stream.
    bool timing = false;
    // --check-writers: a second writer of one transform value in a frame is logged as an error
    // (in a build with the check; on by default in a debug build).
    bool checkWriters = WorldOptions{}.checkWriters;
    // Extra component types, for test fixtures.
    std::function<void(Registry&)> registerExtra;
};

// Returns the process exit code: 0, or 2 for a script error (reported on `errors`).
int runScenario(const RunOptions& options, const std::string& script, std::ostream& trace, std::ostream& errors);

// Reads the command line into options and the script path; `usage` is the --help text, and an
// Error comes with its reason.
Options::Outcome parseRunArgs(int argc, char** argv, RunOptions& options, std::string& scriptPath, std::string& usage,
                              std::string& error);

}  // namespace tb
