#pragma once
// A world on the headless device for unit tests, with the log captured and the simulated ads
// SDK installed.
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless_device.h"
#include "backends/simulated_ads/simulated_ads.h"
#include "core/components.h"
#include "core/world.h"

namespace tb::test {

struct TestWorld {
    // audible: the world renders its sounds, for a test that reads the mixer's output.
    explicit TestWorld(std::string contentDir = TB_FIXTURES_DIR, bool audible = false);
    // Fails the test when two writers of one transform value met in a frame (the world checks
    // writers where the build has the check); a test that makes them meet on purpose forgets
    // the lines it has looked at.
    ~TestWorld();
    Registry registry;
    HeadlessDevice device;
    std::unique_ptr<World> world;
    SimulatedAds* ads = nullptr;
    std::vector<std::string> lines;  // "info: text" / "error: text"

    // The game quits and starts again on the same device (its clock and preferences): a new run.
    void restart();
    void frame(int n = 1);
    void load(int index, const std::string& file);  // registers and loads at once
    // Pointer id 0 is the mouse; positions in world units. Each runs one frame.
    void press(int id, Vec2 at);
    void move(int id, Vec2 at);
    void release(int id);
    Vec2 lastAt[8] = {};
    void seconds(float s);  // whole frames covering s seconds
    bool logged(const std::string& line) const;

private:
    std::string contentDir_;
    void start();
};

}  // namespace tb::test
