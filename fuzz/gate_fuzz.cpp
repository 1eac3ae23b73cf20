// The grown-ups' gate with whatever the last run stored (any wrong-answer count, any time,
// a clock set back or far ahead), then taps, waits and restarts. Whatever was stored, a key
// pressed while the pad rests must do nothing, and a restart must not cut a rest short.
#include <cstdlib>
#include <cstring>

#include "collision/collision.h"
#include "fuzz_support.h"
#include "shell/parental_gate.h"
#include "tweens/tween.h"

namespace {

struct Run {
    tb::fuzz::GameWorld& game;
    tb::ParentalGate* gate = nullptr;
    bool passed = false;

    tb::ParentalGate& open() {
        if (!gate || !tb::ParentalGate::isOpen(*game.world))
            gate = &tb::ParentalGate::open(*game.world, [this] { passed = true; });
        return *gate;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    int stored[2];
    std::memcpy(stored, data, sizeof stored);
    data += 8;
    size -= 8;
    // Two frames a second, so that a few waits span the longest rest. One device for every
    // input (its clock goes on), and a new world for each, as a new run of the game.
    static tb::fuzz::GameWorld* game = new tb::fuzz::GameWorld(TB_CONTENT_DIR, 2);
    const auto start = [] {
        const tb::WorldOptions options = game->world->options();
        game->world.reset();
        game->world = std::make_unique<tb::World>(game->registry, game->device, options);
        tb::installTweenEngine(*game->world);  // as every game world has them
        tb::installCollision(*game->world);
    };
    game->device.memoryPrefs().clear();
    game->device.prefs().setInt("GateWrongInARow", stored[0]);
    game->device.prefs().setInt("GateLastWrong", stored[1]);
    start();
    game->frames(1);
    Run run{*game};
    int restarts = 0;
    for (size_t i = 0; i < size && i < 32; ++i) {
        const uint8_t op = data[i];
        tb::ParentalGate& gate = run.open();
        if (op < 20) {
            const bool resting = gate.resting();
            const int before = gate.entered;
            gate.Digit(op < 10 ? op : gate.answer[gate.entered % tb::ParentalGate::kLength]);
            if (resting && (run.passed || gate.entered != before)) std::abort();  // a key worked during the rest
            run.passed = false;
            game->frames(1);
        } else if (op < 24 && restarts < 3) {
            // Quit and start again: a new world over the same device, so the same stored values.
            // The gate needs no scene under it, and a scene's load would slow each run tenfold.
            ++restarts;
            const bool resting = gate.resting();
            run.gate = nullptr;
            start();
            if (resting && !run.open().resting()) std::abort();  // the restart ended the rest
            game->frames(1);
        } else {
            game->frames((op - 23) / 8 + 1);  // half a second to a quarter of a minute
        }
    }
    return 0;
}
