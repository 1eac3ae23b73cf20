// How a frame's cost grows with the scene: 100, 1,000 and 10,000 of each thing the frame
// walks (objects with tweens, sprites, 2D colliders with a tenth of them triggers). The
// per_item counter should stay about flat from row to row.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench_world.h"

namespace {

using namespace tb;

enum class What { Tweens, Sprites, Colliders };

struct Crowd : BenchWorld {
    Crowd(What what, int n) {
        World& w = *world;
        // A square of objects about as dense as a busy stage, whatever the count.
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
        const float spacing = 0.5f;
        for (int i = 0; i < n; ++i) {
            Object& obj = w.create("Item" + std::to_string(i));
            obj.setPosition({static_cast<float>(i % side) * spacing, static_cast<float>(i / side) * spacing, 0});
            switch (what) {
                case What::Tweens:
                    BenchWorld::pingPong(w, obj, i);
                    break;
                case What::Sprites: {
                    auto& s = obj.add<Sprite>();
                    s.collection = kArts[i % 5];
                    s.frameName = kArts[i % 5];
                    s.sortingOrder = i % 7;
                    s.resolve();
                    break;
                }
                case What::Colliders: {
                    auto& c = obj.add<Collider2D>();
                    c.isTrigger = i % 10 == 0;
                    c.size = {0.6f, 0.6f};  // neighbours overlap: every trigger has contacts
                    break;
                }
            }
        }
        frames(3);
    }
};

void BM_Scaling(benchmark::State& state, What what) {
    const int n = static_cast<int>(state.range(0));
    Crowd crowd(what, n);
    for (auto _ : state) crowd.frames(1);
    state.counters["per_item"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Scaling, tweens, What::Tweens)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Scaling, sprites, What::Sprites)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Scaling, colliders, What::Colliders)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
