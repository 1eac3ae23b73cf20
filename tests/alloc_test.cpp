// A steady frame makes no heap allocation. The global allocation functions are replaced for
// the whole test binary; they only count while a test has armed them, and otherwise behave
// exactly like the standard ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "animation/audio_source.h"
#include "animation/particle_system.h"
#include "audio/sound.h"
#include "support/test_world.h"

namespace {

// Only the thread that armed the counter: sounds render on worker threads meanwhile, and what
// they allocate is not the frame's.
thread_local bool gCounting = false;
std::atomic<long> gAllocations{0};

void count() {
    if (gCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
    count();
    if (n == 0) n = 1;
    for (;;) {
        if (void* p = std::malloc(n)) return p;
        std::new_handler h = std::get_new_handler();
        if (!h) throw std::bad_alloc();
        h();
    }
}

void* allocateAligned(std::size_t n, std::align_val_t alignment) {
    count();
    const auto a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    n = (std::max<std::size_t>(n, 1) + a - 1) / a * a;  // aligned_alloc wants a multiple of the alignment
    for (;;) {
        if (void* p = std::aligned_alloc(a, n)) return p;
        std::new_handler h = std::get_new_handler();
        if (!h) throw std::bad_alloc();
        h();
    }
}

template <class F>
void* orNull(F f) noexcept {
    try {
        return f();
    } catch (...) {
        return nullptr;
    }
}

// Counts allocations from construction to end(); nothing else in the binary is counted.
class AllocationWindow {
public:
    AllocationWindow() {
        gAllocations = 0;
        gCounting = true;
    }
    ~AllocationWindow() { gCounting = false; }
    long end() {
        gCounting = false;
        return gAllocations.load();
    }
};

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return orNull([n] { return allocate(n); });
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return orNull([n] { return allocate(n); });
}
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return orNull([n, a] { return allocateAligned(n, a); });
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return orNull([n, a] { return allocateAligned(n, a); });
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

using namespace tb;

namespace {

// A routine that waits every frame in each of the ways a stage script does.
class Ticker : public Component {
public:
    static constexpr const char* kTypeName = "AllocTicker";
    int ticks = 0;
    void start() override { startRoutine(run()); }
    Routine run() {
        for (;;) {
            co_await nextFrame();
            co_await endOfFrame();
            co_await seconds(0.05f);
            co_await realSeconds(0.02f);
            ++ticks;
        }
    }
};

TEST(Allocation, TheCounterSeesAnAllocationInsideItsWindowOnly) {
    auto before = std::make_unique<std::string>(64, 'x');  // outside: not counted
    AllocationWindow window;
    auto inside = std::make_unique<int>(1);
    auto aligned = std::make_unique<std::aligned_storage_t<64, 64>>();
    EXPECT_EQ(window.end(), 2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.get()) % 64, 0u);
}

TEST(Allocation, SteadyFramesOfABusySceneAllocateNothing) {
    test::TestWorld w(TB_CONTENT_DIR);
    World& world = *w.world;
    world.create("Main Camera").add<Camera>();
    // Art names as the scenes use them, long ones included: they outgrow a string's inline buffer.
    const char* arts[] = {"box", "house-piece-1-target", "cement-truck", "hammer", "house-piece-2-target"};
    Object* parent = nullptr;
    for (int i = 0; i < 300; ++i) {
        const std::string name = i % 2 ? "Piece" + std::to_string(i) : "house-piece-target-" + std::to_string(i);
        Object& o = world.create(name, i % 10 == 5 ? parent : nullptr);
        if (i % 10 == 0) parent = &o;
        o.setLocalPosition({-6.0f + static_cast<float>(i % 20) * 0.6f, -3.0f + static_cast<float>(i / 20) * 0.4f, 0});
        auto& s = o.add<Sprite>();
        s.collection = arts[i % 5];
        s.frameName = arts[i % 5];
        s.sortingOrder = i % 4;
        if (i % 30 == 0) s.materialName = "scrolling-ground-material";
        s.resolve();
        if (i % 15 == 0) {
            auto& c = o.add<Collider2D>();
            c.isTrigger = true;  // neighbours overlap: contacts stay up frame after frame
            c.size = {1.5f, 1.5f};
        }
        if (i % 25 == 0) o.add<Ticker>();
        auto& tweens = world.tweens();
        switch (i % 3) {
            case 0:
                tweens.add(TweenKind::Move, o,
                           {.x = 1.0f, .y = 0.5f, .time = 0.7f, .ease = Ease::InOutQuad, .loop = Loop::PingPong},
                           o.id());
                break;
            case 1:
                tweens.add(TweenKind::Rotate, o, {.z = 1080.0f, .time = 1.3f, .ease = Ease::Linear, .loop = Loop::Loop},
                           o.id());
                break;
            default:
                tweens.add(TweenKind::Scale, o,
                           {.x = 1.5f, .y = 1.5f, .time = 0.4f, .ease = Ease::OutElastic, .loop = Loop::PingPong},
                           o.id());
        }
    }
    ParticleSystem* dust[2];
    for (int k = 0; k < 2; ++k) {
        auto& p = world.create("Dust" + std::to_string(k)).add<ParticleSystem>();
        p.looping = true;
        p.rate = 60;
        p.playOnAwake = true;
        dust[k] = &p;
    }
    // Sounds that start inside the counted frames, several of them for the first time.
    const char* loops[] = {"truck", "saw", "music"};
    AudioSource* engines[3];
    for (int k = 0; k < 3; ++k) {
        engines[k] = &world.create("Engine" + std::to_string(k)).add<AudioSource>();
        engines[k]->clip = loops[k];
        engines[k]->loop = true;
    }
    auto& pops = world.create("Pops").add<AudioSource>();
    world.sounds().finishRendering();  // every clip in, so the counted frames render none
    w.frame(180);  // starts, first tween steps, particle pools and draw list at their high-water marks

    const auto* ticker = world.find("house-piece-target-0").get<Ticker>();
    ASSERT_NE(ticker, nullptr);
    const int ticksBefore = ticker->ticks;
    const size_t linesBefore = w.lines.size();

    AllocationWindow window;
    const char* shots[] = {"arrow-pop", "wood-pop", "button-down", "arrow-pop", "success", "place"};
    for (int k = 0; k < 6; ++k) {
        pops.playOneShot(shots[k]);
        if (k < 3) engines[k]->play();
        w.frame(40);
    }
    const long allocations = window.end();

    EXPECT_EQ(allocations, 0);
    // The scene really was busy in those frames.
    EXPECT_GT(ticker->ticks, ticksBefore);
    EXPECT_EQ(world.tweens().size(), 300u);
    EXPECT_GT(dust[0]->aliveCount(), 0);
    EXPECT_GT(world.drawList().items.size(), 300u);
    EXPECT_EQ(w.lines.size(), linesBefore) << w.lines.back();
    EXPECT_GE(world.mixer().voiceCount(), 3);
}

}  // namespace
