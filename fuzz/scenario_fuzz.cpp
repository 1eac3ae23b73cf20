// A scenario script, played on an empty fixture scene (the game's scenes take a second each to
// start under the sanitizers; the parser is what is tried here). Scripts that would only run
// long (a wait of an hour) are left out: running long is what they ask for, not a fault. So
// are scripts that take a screenshot: `shot FILE` writes the picture wherever it is told, and a
// fuzzer that writes files it makes up (over the checkout's own, say) is no fuzzer to run.
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/runner/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::istringstream words(script);
    int steps = 0;
    for (std::string w; words >> w;) {
        if (w == "shot") return 0;
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (end != w.c_str() && (v > 30 || v != v)) return 0;
        if (++steps > 200) return 0;
    }
    tb::RunOptions o;
    o.contentDir = TB_FIXTURES_DIR;
    o.scene = 9;
    std::ostringstream trace, errors;
    tb::runScenario(o, script, trace, errors);
    return 0;
}
