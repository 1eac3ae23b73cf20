// Tween updates, ours against tweeny on the same work: 10,000 ping-pong moves of 2 s with
// easeInOutQuad, stepped 60 frames of 1/60 s per iteration, each step writing three floats per
// tween. Before timing, both are stepped side by side and must agree on every position.
#include <benchmark/benchmark.h>
#include <tweeny.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_device.h"
#include "core/world.h"

namespace {

using namespace tb;

constexpr int kTweens = 10000;
constexpr int kSteps = 60;
constexpr float kDt = 1.0f / 60;
constexpr float kDuration = 2;

Vec3 startOf(int i) { return {static_cast<float>(i % 100) * 0.1f, static_cast<float>(i / 100) * 0.1f, 0}; }
Vec3 targetOf(int i) {
    return {-5.0f + static_cast<float>(i % 37) * 0.3f, 3.0f - static_cast<float>(i % 23) * 0.25f, 0.5f};
}

// Both report the same figure: seconds per tween update, shown as ns in the table.
void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kTweens * kSteps);
    state.counters["per_update"] = benchmark::Counter(
        kTweens * kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Ours {
    Registry registry;
    HeadlessDevice device;
    World world{registry, device};
    std::vector<Object*> objects;
    uint64_t frame = 1;

    Ours() {
        for (int i = 0; i < kTweens; ++i) {
            Object& obj = world.create("Tweened" + std::to_string(i));
            obj.setPosition(startOf(i));
            const Vec3 to = targetOf(i);
            world.tweens().add(
                TweenKind::Move, obj,
                {.x = to.x, .y = to.y, .z = to.z, .time = kDuration, .ease = Ease::InOutQuad, .loop = Loop::PingPong},
                obj.id());
            objects.push_back(&obj);
        }
        // The first step also starts every tween (start values, replacement): set-up, not update.
        world.tweens().advance(kDt, frame);
    }
    void step() { world.tweens().advance(kDt, ++frame); }
    Vec3 at(int i) const { return objects[static_cast<size_t>(i)]->position(); }
};

struct Theirs {
    using Tw = tweeny::tween<float, float, float>;
    std::vector<Tw> tweens;
    std::vector<Vec3> positions;

    Theirs() : positions(kTweens) {
        tweens.reserve(kTweens);
        for (int i = 0; i < kTweens; ++i) {
            const Vec3 a = startOf(i), b = targetOf(i);
            tweens.push_back(tweeny::from(a.x, a.y, a.z)
                                 .to(b.x, b.y, b.z)
                                 .during(static_cast<int>(kDuration * 1000))
                                 .via(tweeny::easing::quadraticInOut));
            positions[static_cast<size_t>(i)] = a;
        }
    }
    // tweeny steps by a fraction of the duration, so it takes exactly the frame ours takes.
    void step() {
        constexpr float progressPerStep = kDt / kDuration;
        for (size_t i = 0; i < tweens.size(); ++i) {
            Tw& t = tweens[i];
            const auto& v = t.step(progressPerStep * static_cast<float>(t.direction()));
            positions[i] = {v[0], v[1], v[2]};
            // Ping-pong, as ours: turn round at either end, counting a float hair short as there.
            constexpr float hair = 1e-5f / kDuration;
            if (t.progress() >= 1.0f - hair)
                t.backward();
            else if (t.progress() <= hair)
                t.forward();
        }
    }
    Vec3 at(int i) const { return positions[static_cast<size_t>(i)]; }
};

// The same work: a few seconds of frames, past the turns at 2 s and 4 s, stepped in both.
// tweeny renders its progress rounded down to a whole millisecond, so positions may differ by
// what the curve covers in 1 ms (its steepest slope is 2 per duration), and no more.
bool sameWork(std::string& why) {
    auto ours = std::make_unique<Ours>();
    auto theirs = std::make_unique<Theirs>();
    theirs->step();  // ours took its first step when it started
    for (int f = 1; f <= 300; ++f) {
        ours->step();
        theirs->step();
        if (f % 25 != 0) continue;
        for (int i = 0; i < kTweens; ++i) {
            const Vec3 d = ours->at(i) - theirs->at(i), range = targetOf(i) - startOf(i);
            auto off = [](float diff, float span) {
                return std::fabs(diff) > std::fabs(span) * 2 * 0.001f / kDuration + 1e-4f;
            };
            if (off(d.x, range.x) || off(d.y, range.y) || off(d.z, range.z)) {
                why = "tween " + std::to_string(i) + " differs at frame " + std::to_string(f);
                return false;
            }
        }
    }
    return true;
}

void BM_TweenEngine(benchmark::State& state) {
    std::string why;
    if (!sameWork(why)) {
        state.SkipWithError(("not the same work as tweeny: " + why).c_str());
        return;
    }
    Ours ours;
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) ours.step();
        benchmark::ClobberMemory();
    }
    if (ours.world.tweens().size() != kTweens) state.SkipWithError("ping-pong tweens ended");
    report(state);
}
BENCHMARK(BM_TweenEngine)->Unit(benchmark::kMillisecond);

void BM_Tweeny(benchmark::State& state) {
    Theirs theirs;
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) theirs.step();
        benchmark::DoNotOptimize(theirs.positions.data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(BM_Tweeny)->Unit(benchmark::kMillisecond);

// 10,000 tweens issued in one frame and started by the next step: the cost of a scene that
// sets everything moving at once.
void BM_TweenStart10k(benchmark::State& state) {
    Registry registry;
    HeadlessDevice device;
    World world(registry, device);
    std::vector<Object*> objects;
    for (int i = 0; i < kTweens; ++i) objects.push_back(&world.create("Tweened" + std::to_string(i)));
    uint64_t frame = 1;
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i)
            world.tweens().add(TweenKind::Move, *objects[static_cast<size_t>(i)],
                               {.x = 1.0f, .time = kDuration, .ease = Ease::OutQuad},
                               objects[static_cast<size_t>(i)]->id());
        world.tweens().advance(kDt, ++frame);
        state.PauseTiming();
        for (Object* o : objects) world.tweens().stopAll(o->id());
        world.tweens().advance(kDt, ++frame);  // sweeps the stopped ones out
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TweenStart10k)->Unit(benchmark::kMillisecond);

}  // namespace
