// Tween updates, ours against tweeny on the same work: 10,000 ping-pong moves stepped 60 frames
// of 1/60 s per iteration, each step writing three floats per tween. Two cases: every tween 2 s
// with easeInOutQuad (uniform), and the game's own mix of curves and lengths, neighbours
// differing (mixed). Before timing, both are stepped side by side and must agree on every
// position.
#include <benchmark/benchmark.h>
#include <tweeny.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_device.h"
#include "core/world.h"
#include "tweens/tween.h"

namespace {

using namespace tb;

constexpr int kTweens = 10000;
constexpr int kSteps = 60;
constexpr float kDt = 1.0f / 60;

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

using Tweeny = tweeny::tween<float, float, float>;

// A curve on both sides, with the steepest slope it reaches (how far a millisecond moves it).
struct Curve {
    Ease ours;
    std::function<void(Tweeny&)> theirs;
    float slope;
};

// What tween i runs: its curve and its length in seconds (whole milliseconds, as tweeny counts).
struct Plan {
    std::vector<Curve> curves;
    std::vector<float> lengths;
    const Curve& curveOf(int i) const { return curves[static_cast<size_t>(i) % curves.size()]; }
    float lengthOf(int i) const { return lengths[static_cast<size_t>(i) % lengths.size()]; }
};

Plan uniform() {
    return {{{Ease::InOutQuad, [](Tweeny& t) { t.via(tweeny::easing::quadraticInOut); }, 2}}, {2.0f}};
}

// The curves the stages use most, and their lengths; neighbouring tweens never share both.
Plan mixed() {
    using te = tweeny::easing;
    return {{{Ease::Linear, [](Tweeny& t) { t.via(te::linear); }, 1},
             {Ease::OutElastic, [](Tweeny& t) { t.via(te::elasticOut); }, 21},
             {Ease::OutBounce, [](Tweeny& t) { t.via(te::bounceOut); }, 6},
             {Ease::OutSine, [](Tweeny& t) { t.via(te::sinusoidalOut); }, 2},
             {Ease::InOutQuad, [](Tweeny& t) { t.via(te::quadraticInOut); }, 2},
             {Ease::OutExpo, [](Tweeny& t) { t.via(te::exponentialOut); }, 7},
             {Ease::OutBack, [](Tweeny& t) { t.via(te::backOut); }, 3},
             {Ease::OutCubic, [](Tweeny& t) { t.via(te::cubicOut); }, 3}},
            {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 0.75f}};
}

struct Ours {
    Registry registry;
    HeadlessDevice device;
    World world{registry, device};
    std::vector<Object*> objects;
    uint64_t frame = 1;

    explicit Ours(const Plan& plan) {
        installTweenEngine(world);
        for (int i = 0; i < kTweens; ++i) {
            Object& obj = world.create("Tweened" + std::to_string(i));
            obj.setPosition(startOf(i));
            const Vec3 to = targetOf(i);
            world.tweens().add(TweenKind::Move, obj,
                               {.x = to.x,
                                .y = to.y,
                                .z = to.z,
                                .time = plan.lengthOf(i),
                                .ease = plan.curveOf(i).ours,
                                .loop = Loop::PingPong},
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
    std::vector<Tweeny> tweens;
    std::vector<float> progressPerStep;
    std::vector<Vec3> positions;

    explicit Theirs(const Plan& plan) : positions(kTweens) {
        tweens.reserve(kTweens);
        for (int i = 0; i < kTweens; ++i) {
            const Vec3 a = startOf(i), b = targetOf(i);
            Tweeny t = tweeny::from(a.x, a.y, a.z).to(b.x, b.y, b.z).during(std::lround(plan.lengthOf(i) * 1000));
            plan.curveOf(i).theirs(t);
            tweens.push_back(std::move(t));
            progressPerStep.push_back(kDt / plan.lengthOf(i));
            positions[static_cast<size_t>(i)] = a;
        }
    }
    // tweeny steps by a fraction of the duration, so it takes exactly the frame ours takes.
    void step() {
        for (size_t i = 0; i < tweens.size(); ++i) {
            Tweeny& t = tweens[i];
            const auto& v = t.step(progressPerStep[i] * static_cast<float>(t.direction()));
            positions[i] = {v[0], v[1], v[2]};
            // Ping-pong, as ours: turn round at either end, counting a float hair short as there.
            const float hair = 1e-5f * progressPerStep[i] / kDt;
            if (t.progress() >= 1.0f - hair)
                t.backward();
            else if (t.progress() <= hair)
                t.forward();
        }
    }
    Vec3 at(int i) const { return positions[static_cast<size_t>(i)]; }
};

// The same work: a few seconds of frames, past several turns, stepped in both. tweeny renders
// its progress rounded down to a whole millisecond, so positions may differ by what the curve
// covers in 1 ms, and no more.
bool sameWork(const Plan& plan, std::string& why) {
    auto ours = std::make_unique<Ours>(plan);
    auto theirs = std::make_unique<Theirs>(plan);
    theirs->step();  // ours took its first step when it started
    for (int f = 1; f <= 300; ++f) {
        ours->step();
        theirs->step();
        if (f % 25 != 0) continue;
        for (int i = 0; i < kTweens; ++i) {
            const Vec3 d = ours->at(i) - theirs->at(i), range = targetOf(i) - startOf(i);
            const float perMs = plan.curveOf(i).slope * 0.001f / plan.lengthOf(i);
            auto off = [&](float diff, float span) { return std::fabs(diff) > std::fabs(span) * perMs + 1e-4f; };
            if (off(d.x, range.x) || off(d.y, range.y) || off(d.z, range.z)) {
                why = "tween " + std::to_string(i) + " differs at frame " + std::to_string(f);
                return false;
            }
        }
    }
    return true;
}

void BM_Ours(benchmark::State& state, const Plan& plan) {
    std::string why;
    if (!sameWork(plan, why)) {
        state.SkipWithError(("not the same work as tweeny: " + why).c_str());
        return;
    }
    Ours ours(plan);
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) ours.step();
        benchmark::ClobberMemory();
    }
    if (ours.world.tweens().size() != kTweens) state.SkipWithError("ping-pong tweens ended");
    report(state);
}

void BM_Theirs(benchmark::State& state, const Plan& plan) {
    Theirs theirs(plan);
    for (auto _ : state) {
        for (int s = 0; s < kSteps; ++s) theirs.step();
        benchmark::DoNotOptimize(theirs.positions.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_TweenEngine(benchmark::State& state) { BM_Ours(state, uniform()); }
void BM_Tweeny(benchmark::State& state) { BM_Theirs(state, uniform()); }
void BM_TweenEngineMixed(benchmark::State& state) { BM_Ours(state, mixed()); }
void BM_TweenyMixed(benchmark::State& state) { BM_Theirs(state, mixed()); }
BENCHMARK(BM_TweenEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tweeny)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweenEngineMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweenyMixed)->Unit(benchmark::kMillisecond);

// 10,000 tweens issued in one frame and started by the next step: the cost of a scene that
// sets everything moving at once.
void BM_TweenStart10k(benchmark::State& state) {
    Registry registry;
    HeadlessDevice device;
    World world(registry, device);
    installTweenEngine(world);
    std::vector<Object*> objects;
    for (int i = 0; i < kTweens; ++i) objects.push_back(&world.create("Tweened" + std::to_string(i)));
    uint64_t frame = 1;
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i)
            world.tweens().add(TweenKind::Move, *objects[static_cast<size_t>(i)],
                               {.x = 1.0f, .time = 2, .ease = Ease::OutQuad}, objects[static_cast<size_t>(i)]->id());
        world.tweens().advance(kDt, ++frame);
        state.PauseTiming();
        for (Object* o : objects) world.tweens().stopAll(o->id());
        world.tweens().advance(kDt, ++frame);  // sweeps the stopped ones out
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TweenStart10k)->Unit(benchmark::kMillisecond);

}  // namespace
