// Lookups by name and whole frames of a scene about the size of the game's busiest stage.
#include <benchmark/benchmark.h>

#include <string>

#include "animation/particle_system.h"
#include "bench_world.h"

namespace {

using namespace tb;

constexpr int kObjects = 500;

// Object names as the scenes write them: short ones and long ones past the string's inline buffer.
std::string nameOf(int i) { return i % 2 ? "Piece" + std::to_string(i) : "house-piece-target-" + std::to_string(i); }

struct Scene : BenchWorld {
    Scene() {
        World& w = *world;
        for (int i = 0; i < kObjects; ++i) {
            Object& obj = w.create(nameOf(i));
            obj.setPosition({-6.0f + static_cast<float>(i % 25) * 0.5f, -3.5f + static_cast<float>(i / 25) * 0.35f, 0});
            auto& s = obj.add<Sprite>();
            s.collection = kArts[i % 5];
            s.frameName = kArts[i % 5];
            s.sortingOrder = i % 7;
            s.resolve();
            if (i % 10 == 0) {
                auto& c = obj.add<Collider2D>();
                c.isTrigger = i % 20 == 0;
                c.size = {0.4f, 0.4f};
            }
            if (i < 300) BenchWorld::pingPong(w, obj, i);
        }
        for (int k = 0; k < 2; ++k) {
            auto& p = w.create("Dust" + std::to_string(k)).add<ParticleSystem>();
            p.looping = true;
            p.rate = 40;
            p.playOnAwake = true;
        }
        frames(30);  // starts, first tween steps, particles filled up
    }
};

void BM_FindByName(benchmark::State& state, std::string name) {
    Scene scene;
    World& w = *scene.world;
    for (auto _ : state) benchmark::DoNotOptimize(&w.find(name));
}
BENCHMARK_CAPTURE(BM_FindByName, hit_short, nameOf(251));
BENCHMARK_CAPTURE(BM_FindByName, hit_long, nameOf(250));
BENCHMARK_CAPTURE(BM_FindByName, miss, std::string("NoSuchObject"));

void BM_Frame500(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.frames(1);
    state.counters["draw_items"] = static_cast<double>(scene.world->drawList().items.size());
}
BENCHMARK(BM_Frame500)->Unit(benchmark::kMicrosecond);

}  // namespace
