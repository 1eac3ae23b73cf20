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
#include "app/options.h"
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
    unsigned seed = 1;
    int language = 0;
    tb::Options o("usage: tb_gate_monkey [options]   random taps at the grown-ups' gate: how often they pass");
    o.number("--hours", "H", hours, 0.001, 1e6, "game hours of each run (10)")
        .whole("--runs", "N", runs, 1, 1000000, "runs, each with the next seed (10)")
        .seed("--seed", seed, "the first run's seed (1)")
        .whole("--language", "N", language, 0, 1000, "the grown-ups' language preference (0)");
    switch (o.parse(argc, argv)) {
        case tb::Options::Outcome::Help:
            std::fputs(o.usage().c_str(), stdout);
            return 0;
        case tb::Options::Outcome::Error:
            std::fprintf(stderr, "tb_gate_monkey: %s (tb_gate_monkey --help lists the options)\n", o.error().c_str());
            return 2;
        case tb::Options::Outcome::Run:
            break;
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
