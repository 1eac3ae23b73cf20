// A child at the grown-ups' gate: random taps anywhere on the screen, five a second, the gate
// reopened whenever it closes (passed or shut), for hours of game time on the headless
// device. Prints how often the gate was passed. The aim: less than once in ten hours, so by
// default it plays ten runs of ten hours each (seeds S to S+9) and gives the rate over all.
// The question's words change with the grown-ups' language; the taps must fare the same in each.
//   tb_gate_monkey [--hours H] [--runs N] [--seed S] [--language N]  (the Language preference)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/game.h"
#include "backends/headless/headless_device.h"
#include "core/components.h"
#include "core/world.h"
#include "shell/languages.h"
#include "shell/parental_gate.h"

namespace {

constexpr int kFps = 20;
constexpr int kTapEvery = kFps / 5;  // frames between taps
constexpr int kHoldFrames = 2;       // a tenth of a second on the glass

struct Result {
    long openings = 0, passes = 0, taps = 0;
};

Result play(double hours, uint32_t seed, int language) {
    tb::Registry registry;
    tb::registerGame(registry);
    tb::HeadlessDevice device(kFps);
    device.prefs().setInt(tb::kLanguageKey, language);
    tb::WorldOptions options;
    options.contentDir = TB_CONTENT_DIR;
    options.seed = seed;
    tb::World world(registry, device, options);
    tb::Object& camera = world.create("Main Camera");
    camera.setPosition({0, 0, -10});
    camera.add<tb::Camera>();
    tb::Random finger(seed * 7919u + 1);  // the child's hand, apart from the game's own draws

    Result r;
    const long frames = static_cast<long>(hours * 3600 * kFps);
    const tb::Vec2 screen = device.screenSize();
    tb::Vec2 at;
    for (long f = 0; f < frames; ++f) {
        if (!tb::ParentalGate::isOpen(world)) {
            tb::leaveBehindGate(world, "https://example.com/");
            ++r.openings;
        }
        if (f % kTapEvery == 0) {
            at = {finger.range(0, screen.x), finger.range(0, screen.y)};
            world.input().push({tb::PointerPhase::Down, 0, at});
            ++r.taps;
        } else if (f % kTapEvery == kHoldFrames) {
            world.input().push({tb::PointerPhase::Up, 0, at});
        }
        device.advance();
        world.frame(device.step());
    }
    r.passes = static_cast<long>(device.openedUrls().size());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double hours = 10;
    int runs = 10;
    uint32_t seed = 1;
    int language = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--hours"))
            hours = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "--language"))
            language = std::atoi(argv[i + 1]);
    }
    Result total;
    for (int k = 0; k < runs; ++k) {
        const Result r = play(hours, seed + static_cast<uint32_t>(k), language);
        std::printf("run %d: %.1f h, %ld taps, %ld openings, %ld passes\n", k + 1, hours, r.taps, r.openings, r.passes);
        total.openings += r.openings;
        total.passes += r.passes;
        total.taps += r.taps;
    }
    std::printf("gate passed %ld times in %.1f hours of random taps (%ld openings): %.3f per 10 hours\n", total.passes,
                hours * runs, total.openings, total.passes * 10.0 / (hours * runs));
    return 0;
}
