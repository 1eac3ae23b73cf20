// The load of the game's largest stage from the menu, as a frame of play meets it: the first
// time, when the load parses the scene itself (the read-ahead worker not done yet), and again,
// when it builds from the parsed form; and the parse alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/game.h"
#include "backends/headless/headless_device.h"
#include "core/components.h"
#include "core/registry.h"
#include "core/world.h"
#include "scenes/loader.h"

namespace {

using namespace tb;

struct Game {
    Registry registry;
    HeadlessDevice device;
    std::unique_ptr<World> world;
    Game() {
        registerGame(registry);
        WorldOptions o;
        o.contentDir = TB_CONTENT_DIR;
        world = std::make_unique<World>(registry, device, o);
        registerSceneTable(*world);
        world->loadSceneNow(0);
        frames(3);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            device.advance();
            world->frame(device.step());
        }
    }
};

void BM_LoadStage1(benchmark::State& state, bool parsedBefore) {
    Game game;
    for (auto _ : state) {
        state.PauseTiming();
        game.world->loadSceneNow(0);
        game.frames(1);
        // A new reader knows no scene yet, and starts no worker after the first load.
        if (!parsedBefore) installSceneLoader(*game.world);
        state.ResumeTiming();
        game.world->loadSceneNow(1);
    }
}
BENCHMARK_CAPTURE(BM_LoadStage1, parsing, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadStage1, parsed_before, true)->Unit(benchmark::kMicrosecond);

// The parse alone, as the read-ahead worker does it (and a load the worker has not reached).
void BM_ParseStage1(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        SceneData data;
        benchmark::DoNotOptimize(parseSceneFile(*game.world, "scenes/1-demolition.json", data));
    }
}
BENCHMARK(BM_ParseStage1)->Unit(benchmark::kMicrosecond);

}  // namespace
