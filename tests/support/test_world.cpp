/*
 * Runs a world on a headless device, with time passing only when a test asks for frames. Component
 * types are registered before the world is built, and its subsystems are installed straight after.
 * Pointer calls queue one event and then run a frame so that the world handles it. Log lines are
 * kept across restarts and are checked once more at destruction.
 */
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "animation/animation.h"
#include "collision/collision.h"
#include "scenes/loader.h"
#include "support/probe.h"
#include "tweens/tween.h"

namespace tb::test {

TestWorld::TestWorld(std::string contentDir, bool audible) : contentDir_(std::move(contentDir)) {
    device.setPlaysSound(audible);
    registerProbes(registry);
    registerAnimation(registry);
    start();
}

TestWorld::~TestWorld() {
#ifdef TB_WRITER_CHECK
    // Must match the prefix the log sink in start() puts before error text.
    const std::string report = std::string("error: ") + WriterCheck::kReport;
    for (const std::string& line : lines)
        if (line.rfind(report, 0) == 0) ADD_FAILURE() << line;
#endif
}

void TestWorld::restart() {
    // The old world goes first; otherwise the new one would be built on the device while the old
    // still existed.
    world.reset();
    start();
}

void TestWorld::start() {
    WorldOptions o;
    o.contentDir = contentDir_;
    o.checkWriters = true;
    world = std::make_unique<World>(registry, device, o);
    installTweenEngine(*world);
    installCollision(*world);
    installSceneLoader(*world);
    ads = &installSimulatedAds(*world);
    world->log().addSink([this](LogLevel level, std::string_view text) {
        lines.push_back((level == LogLevel::Info ? "info: " : "error: ") + std::string(text));
    });
}

void TestWorld::frame(int n) {
    for (int i = 0; i < n; ++i) {
        device.advance();
        world->frame(device.step());
    }
}

void TestWorld::load(int index, const std::string& file) {
    world->setSceneFile(index, file);
    world->loadSceneNow(index);
}

void TestWorld::press(int id, Vec2 at) {
    // Remembered because release() takes no position; id must be 0 to 7.
    lastAt[id] = at;
    world->input().push({PointerPhase::Down, id, world->worldToScreen({at.x, at.y, 0})});
    frame();
}

void TestWorld::move(int id, Vec2 at) {
    lastAt[id] = at;
    world->input().push({PointerPhase::Move, id, world->worldToScreen({at.x, at.y, 0})});
    frame();
}

void TestWorld::release(int id) {
    world->input().push({PointerPhase::Up, id, world->worldToScreen({lastAt[id].x, lastAt[id].y, 0})});
    frame();
}

// The small tolerance absorbs float error: at 60 frames a second, 0.5 s gives 30 frames even if
// the division lands slightly above 30.
void TestWorld::seconds(float s) { frame(static_cast<int>(std::ceil(s / device.step() - 1e-4f))); }

bool TestWorld::logged(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace tb::test
