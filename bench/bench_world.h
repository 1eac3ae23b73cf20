#pragma once
// What the world benchmarks stand on: a headless world over the game's content with a camera,
// stepped a frame of the device at a time.
#include <memory>

#include "backends/headless/headless_device.h"
#include "platform/components.h"
#include "platform/world.h"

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
        world = std::make_unique<World>(registry, device, o);
        world->create("Main Camera").add<Camera>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            device.advance();
            world->frame(device.step());
        }
    }
};

}  // namespace tb
