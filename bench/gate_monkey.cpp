// A child at the grown-ups' gate: random taps anywhere on the screen, five a second, the gate
// reopened whenever it closes (passed or shut), for hours of game time on the headless
// device. Prints how often the gate was passed. Three children: one who only taps, one who
// quits and starts the game again after each wrong answer (ten seconds back to the gate),
// and one who does so quickly (two seconds). The aim: less than once in a hundred hours for
// each, so by default each plays ten runs of ten hours (seeds S to S+9) and gives the rate
// over all. The question's words change with the grown-ups' language; the taps must fare the
// same in each.
//   tb_gate_monkey [--hours H] [--runs N] [--seed S] [--child taps|restarts|quick]
//                  [--language N]  (the Language preference)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

struct Child {
    const char* name;
    double restartSeconds;  // after a wrong answer, back at the gate in a new run; 0: never quits
};
constexpr Child kChildren[] = {{"taps", 0}, {"restarts", 10}, {"quick", 2}};

struct Result {
    long openings = 0, passes = 0, taps = 0, restarts = 0;
};

std::unique_ptr<tb::World> startGame(tb::Registry& registry, tb::HeadlessDevice& device, uint32_t seed) {
    tb::WorldOptions options;
    options.contentDir = TB_CONTENT_DIR;
    options.seed = seed;
    auto world = std::make_unique<tb::World>(registry, device, options);
    tb::Object& camera = world->create("Main Camera");
    camera.setPosition({0, 0, -10});
    camera.add<tb::Camera>();
    return world;
}

bool gateResting(tb::World& world) {
    tb::Object* o = world.tryFind("ParentalGate");
    auto* gate = o ? o->get<tb::ParentalGate>() : nullptr;
    return gate && tb::ParentalGate::isOpen(world) && gate->resting();
}

Result play(double hours, uint32_t seed, const Child& child, int language) {
    tb::Registry registry;
    tb::registerGame(registry);
    tb::HeadlessDevice device(kFps);  // one device for every run: its clock and preferences go on
    device.prefs().setInt(tb::kLanguageKey, language);
    auto world = startGame(registry, device, seed);
    tb::Random finger(seed * 7919u + 1);  // the child's hand, apart from the game's own draws

    Result r;
    const long frames = static_cast<long>(hours * 3600 * kFps);
    const tb::Vec2 screen = device.screenSize();
    tb::Vec2 at;
    bool wasResting = false;
    for (long f = 0; f < frames; ++f) {
        if (!tb::ParentalGate::isOpen(*world)) {
            tb::leaveBehindGate(*world, "https://example.com/");
            ++r.openings;
        }
        if (f % kTapEvery == 0) {
            at = {finger.range(0, screen.x), finger.range(0, screen.y)};
            world->input().push({tb::PointerPhase::Down, 0, at});
            ++r.taps;
        } else if (f % kTapEvery == kHoldFrames) {
            world->input().push({tb::PointerPhase::Up, 0, at});
        }
        device.advance();
        world->frame(device.step());
        const bool resting = gateResting(*world);
        if (child.restartSeconds > 0 && resting && !wasResting) {
            // A wrong answer: the child quits, and the game starts afresh in a new run.
            world.reset();
            const long away = static_cast<long>(child.restartSeconds * kFps);
            for (long k = 0; k < away; ++k) device.advance();
            f += away;
            world = startGame(registry, device, seed + static_cast<uint32_t>(++r.restarts) * 104729u);
            tb::leaveBehindGate(*world, "https://example.com/");
            ++r.openings;
            wasResting = gateResting(*world);  // a rest that goes on is no new wrong answer
            continue;
        }
        wasResting = resting;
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
    std::string only;
    tb::Options o("usage: tb_gate_monkey [options]   random taps at the grown-ups' gate: how often they pass");
    o.number("--hours", "H", hours, 0.001, 1e6, "game hours of each run (10)")
        .whole("--runs", "N", runs, 1, 1000000, "runs, each with the next seed (10)")
        .seed("--seed", seed, "the first run's seed (1)")
        .whole("--language", "N", language, 0, 1000, "the grown-ups' language preference (0)")
        .text("--child", "taps|restarts|quick", only, "only this child (all three)");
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
    for (const Child& child : kChildren) {
        if (!only.empty() && only != child.name) continue;
        Result total;
        for (int k = 0; k < runs; ++k) {
            const Result r = play(hours, seed + static_cast<uint32_t>(k), child, language);
            std::printf("%s, run %d: %.1f h, %ld taps, %ld openings, %ld restarts, %ld passes\n", child.name, k + 1,
                        hours, r.taps, r.openings, r.restarts, r.passes);
            total.openings += r.openings;
            total.passes += r.passes;
            total.taps += r.taps;
            total.restarts += r.restarts;
        }
        std::printf(
            "%s: gate passed %ld times in %.1f hours of random taps (%ld openings, %ld restarts): %.3f per 100 hours\n",
            child.name, total.passes, hours * runs, total.openings, total.restarts,
            total.passes * 100.0 / (hours * runs));
    }
    return 0;
}
