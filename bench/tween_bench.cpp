// Tween updates, ours against tweeny on the same work: 10,000 ping-pong moves of 2 s with
// easeInOutQuad, stepped 60 frames per iteration, each step writing three floats per tween.
#include <benchmark/benchmark.h>

#include <tweeny.h>

#include <string>
#include <vector>

#include "backends/headless/headless_device.h"
#include "platform/world.h"

namespace {

using namespace tb;

constexpr int kTweens = 10000;
constexpr int kSteps = 60;
constexpr float kDt = 1.0f / 60;
constexpr float kDuration = 2;

Vec3 startOf(int i) { return {static_cast<float>(i % 100) * 0.1f, static_cast<float>(i / 100) * 0.1f, 0}; }
Vec3 targetOf(int i) { return {-5.0f + static_cast<float>(i % 37) * 0.3f, 3.0f - static_cast<float>(i % 23) * 0.25f, 0.5f}; }

// Both report the same figure: seconds per tween update, shown as ns in the table.
void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kTweens * kSteps);
    state.counters["per_update"] =
        benchmark::Counter(kTweens * kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TweenEngine(benchmark::State& state) {
    Registry registry;
    HeadlessDevice device;
    World world(registry, device);
    for (int i = 0; i < kTweens; ++i) {
        Object& obj = world.create("Tweened" + std::to_string(i));
        obj.setPosition(startOf(i));
        const Vec3 to = targetOf(i);
        world.tweens().add(TweenKind::Move, obj,
                           {.x = to.x, .y = to.y, .z = to.z, .time = kDuration, .ease = Ease::InOutQuad, .loop = Loop::PingPong},
                           obj.id());
    }
    // The first step starts every tween (start values, replacement check); that is set-up, not the update.
    uint64_t frame = 1;
    world.tweens().advance(kDt, frame);
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) world.tweens().advance(kDt, ++frame);
        benchmark::ClobberMemory();
    }
    if (world.tweens().size() != kTweens) state.SkipWithError("ping-pong tweens ended");
    report(state);
}
BENCHMARK(BM_TweenEngine)->Unit(benchmark::kMillisecond);

void BM_Tweeny(benchmark::State& state) {
    using Tw = tweeny::tween<float, float, float>;
    std::vector<Tw> tweens;
    std::vector<Vec3> positions(kTweens);
    tweens.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        const Vec3 a = startOf(i), b = targetOf(i);
        tweens.push_back(tweeny::from(a.x, a.y, a.z)
                             .to(b.x, b.y, b.z)
                             .during(static_cast<int>(kDuration * 1000))
                             .via(tweeny::easing::quadraticInOut));
        positions[static_cast<size_t>(i)] = a;
    }
    // tweeny counts whole milliseconds; 16 ms is its nearest step to a 60 Hz frame.
    const int32_t stepMs = static_cast<int32_t>(kDt * 1000);
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s)
            for (size_t i = 0; i < tweens.size(); ++i) {
                Tw& t = tweens[i];
                const auto& v = t.step(stepMs);
                positions[i] = {v[0], v[1], v[2]};
                // Ping-pong, as ours: turn round at either end.
                if (t.progress() >= 1.0f)
                    t.backward();
                else if (t.progress() <= 0.0f)
                    t.forward();
            }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_Tweeny)->Unit(benchmark::kMillisecond);

}  // namespace
