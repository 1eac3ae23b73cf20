#include <fstream>
#include <iostream>
#include <sstream>

#include "app/runner/runner.h"

int main(int argc, char** argv) {
    tb::RunOptions options;
    std::string scriptPath, error;
    if (!tb::parseRunArgs(argc, argv, options, scriptPath, error)) {
        std::cerr << "tinybuilder-run: " << error << "\n"
                  << "usage: tinybuilder-run [--content DIR | --pack FILE] [--scene N] [--fps N] [--seed N] [--offline]\n"
                     "                       [--pref KEY=INT]... [--trace-messages] [--trace-effects] SCRIPT\n"
                     "       tinybuilder-run --autoplay [--rounds N] [--timing] [options]\n";
        return 2;
    }
    std::string script;
    if (options.autoplay && scriptPath.empty()) {
        // no script: the player plays
    } else if (scriptPath == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        script = ss.str();
    } else {
        std::ifstream in(scriptPath);
        if (!in) {
            std::cerr << "tinybuilder-run: cannot read " << scriptPath << "\n";
            return 2;
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        script = ss.str();
    }
    options.scriptName = scriptPath;
    std::ios::sync_with_stdio(false);
    return tb::runScenario(options, script, std::cout, std::cerr);
}
