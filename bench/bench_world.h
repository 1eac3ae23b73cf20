#pragma once
// What the world benchmarks stand on: a headless world over the game's content with a camera,
// stepped a frame of the device at a time.
#include <memory>

#include "animation/animation.h"
#include "backends/headless/headless_device.h"
#include "collision/collision.h"
#include "core/components.h"
#include "core/world.h"
#include "scenes/loader.h"
#include "tweens/tween.h"

namespace tb {

struct BenchWorld {
    // Sprites of the game's own sheets, small and large.
    static constexpr const char* kArts[] = {"box", "house-piece-1-target", "cement-truck", "hammer", "frame-piece"};

    Registry registry;
    HeadlessDevice device;
    std::unique_ptr<World> world;

    BenchWorld() {
        WorldOptions o;
        o.contentDir = TB_CONTENT_DIR;
        registerAnimation(registry);
        world = std::make_unique<World>(registry, device, o);
        installTweenEngine(*world);
        installCollision(*world);
        installSceneLoader(*world);
        world->create("Main Camera").add<Camera>();
    }
    // The move every tween benchmark runs: half a unit to the right and back, for ever, five
    // lengths so that the tweens do not all turn in the same frame.
    static void pingPong(World& w, Object& obj, int i) {
        w.tweens().add(TweenKind::Move, obj,
                       {.x = obj.position().x + 0.5f,
                        .time = 1.0f + static_cast<float>(i % 5) * 0.25f,
                        .ease = Ease::InOutQuad,
                        .loop = Loop::PingPong},
                       obj.id());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            device.advance();
            world->frame(device.step());
        }
    }
};

}  // namespace tb
