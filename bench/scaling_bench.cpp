// How a frame's cost grows with the scene: 100, 1,000 and 10,000 of each thing the frame
// walks (objects with tweens, sprites, 2D colliders with a tenth of them triggers). The
// per_item counter should stay about flat from row to row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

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

// Bursts: n things happening in one frame, timed in that frame alone, at 1,000 and 8,000: the
// cost should grow with n and no faster. The removals come three ways: objects of their own,
// children of one parent that stays, and objects that share one name. Two bursts do their
// work outside the frame, so they are timed from its start: every child of one parent moved
// under another, and components that each run a routine taken off their objects.
//
// Each iteration times one burst of each size, one after the other, so that both sizes meet
// the same machine: timed minutes apart, as two benchmarks of their own, a neighbour's load on
// the shared cache fell on one size and not the other and swung the growth by a third. The
// counters are the median burst of each size (a burst the system took the core from is an
// outlier, not the cost) and the growth exponent between them, log(t8000 / t1000) / log 8:
// 1 is linear, 2 quadratic.
enum class Burst {
    MovesEnding,
    Removals,
    ChildRemovals,
    OneNameRemovals,
    TweenStarts,
    Replacements,
    Reparenting,
    RoutineOwnerRemovals
};

// A component that waits all game long, as a stage's step does.
class Waiter final : public Component {
public:
    static constexpr const char* kTypeName = "Waiter";
    void start() override { startRoutine(waitForever()); }
    static Routine waitForever() {
        for (;;) co_await seconds(1000);
    }
};

struct BurstWorld : BenchWorld {
    std::vector<Object*> items;
    Object* parent = nullptr;
    Object* otherParent = nullptr;

    void make(int n, Burst what) {
        World& w = *world;
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
        items.clear();
        const bool children = what == Burst::ChildRemovals || what == Burst::Reparenting;
        parent = children ? &w.create("Parent") : nullptr;
        otherParent = what == Burst::Reparenting ? &w.create("OtherParent") : nullptr;
        for (int i = 0; i < n; ++i) {
            Object& obj =
                w.create(what == Burst::OneNameRemovals ? std::string("Burst") : "Burst" + std::to_string(i), parent);
            obj.setPosition({static_cast<float>(i % side) * 0.5f, static_cast<float>(i / side) * 0.5f, 0});
            auto& s = obj.add<Sprite>();
            s.collection = kArts[0];
            s.frameName = kArts[0];
            s.resolve();
            auto& c = obj.add<Collider2D>();
            c.isTrigger = i % 10 == 0;
            c.size = {0.4f, 0.4f};
            if (what == Burst::RoutineOwnerRemovals) obj.add<Waiter>();
            items.push_back(&obj);
        }
    }
    void destroyAll() {
        for (Object* o : items) world->destroy(*o);
        items.clear();
    }
    void destroyParent() {
        for (Object* p : {parent, otherParent})
            if (p) world->destroy(*p);
        parent = otherParent = nullptr;
    }
    void move(Object& obj, float time) {
        world->tweens().add(TweenKind::Move, obj, {.x = obj.position().x + 1, .time = time, .ease = Ease::Linear},
                            obj.id());
    }

    // One burst of n in a world that holds nothing else but its camera; the seconds it took.
    double burst(int n, Burst what) {
        make(n, what);
        frames(1);  // everything started
        switch (what) {
            case Burst::MovesEnding:
                // All end together in the frame timed: each move is one frame long.
                for (Object* o : items) move(*o, 1.0f / 60);
                frames(1);
                break;
            case Burst::Removals:
            case Burst::ChildRemovals:
            case Burst::OneNameRemovals:
                destroyAll();
                break;
            case Burst::TweenStarts:
                for (Object* o : items) move(*o, 1);
                break;
            case Burst::Replacements:
                // Every request on one object: each newer one replaces the one before.
                for (int i = 0; i < n; ++i) move(*items[0], 1);
                break;
            case Burst::Reparenting:
            case Burst::RoutineOwnerRemovals:
                break;
        }
        const auto began = std::chrono::steady_clock::now();
        if (what == Burst::Reparenting)
            for (Object* o : items) o->setParent(otherParent);
        if (what == Burst::RoutineOwnerRemovals)
            for (Object* o : items) o->remove<Waiter>();
        frames(1);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        destroyAll();
        destroyParent();
        frames(1);
        return took;
    }
};

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_Burst(benchmark::State& state, Burst what) {
    constexpr int kSmall = 1000, kBig = 8000;
    BurstWorld small, big;
    std::vector<double> smallTimes, bigTimes;
    for (auto _ : state) {
        smallTimes.push_back(small.burst(kSmall, what));
        bigTimes.push_back(big.burst(kBig, what));
        state.SetIterationTime(smallTimes.back() + bigTimes.back());
    }
    const double t1000 = median(smallTimes), t8000 = median(bigTimes);
    state.counters["t1000_us"] = t1000 * 1e6;
    state.counters["t8000_us"] = t8000 * 1e6;
    state.counters["growth"] = std::log(t8000 / t1000) / std::log(static_cast<double>(kBig) / kSmall);
}
BENCHMARK_CAPTURE(BM_Burst, moves_ending, Burst::MovesEnding)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Burst, removals, Burst::Removals)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Burst, child_removals, Burst::ChildRemovals)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Burst, one_name_removals, Burst::OneNameRemovals)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Burst, tween_starts, Burst::TweenStarts)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Burst, replacements, Burst::Replacements)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Burst, reparenting, Burst::Reparenting)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Burst, routine_owner_removals, Burst::RoutineOwnerRemovals)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
