#pragma once
// The monkey: random input and faults as script lines, for trying to break the game. Fingers
// and the mouse press, move, lift and are cancelled at random, taps and drags land anywhere
// or on what can be pressed, the back key comes in every way a device sends it, the network
// comes and goes, ads fail, and the game goes to the background and back. Every line is one
// the scenario runner plays, so a run that breaks something replays from its script.
#include <string>
#include <vector>

#include "base/random.h"
#include "base/types.h"

namespace tb {

// What the monkey may look at before it picks: what a child could see on the screen.
struct MonkeyView {
    Vec2 screen{1280, 720};
    std::vector<std::string> pressable;  // live objects with a collider, by name
    bool adUp = false;                   // a full-screen ad is on screen
};

class Monkey {
public:
    explicit Monkey(unsigned seed) : rng_(seed) {}

    std::string next(const MonkeyView& view);
    // Lines that let go of everything held and undo the faults, so the game can go on.
    std::vector<std::string> letGo();
    // After a restart of the game nothing is held any more.
    void forget();

private:
    // Our own source and ranges, not the standard library's distributions, whose draws differ
    // from one library to the next: a seed plays the same events on every build.
    int uniform(int lo, int hi) { return lo + static_cast<int>(rng_.next() % static_cast<uint64_t>(hi - lo + 1)); }
    float real(float lo, float hi) { return rng_.range(lo, hi); }
    std::string pixel(const MonkeyView& v);
    std::string worldPoint();
    int heldPointer();

    Random rng_;
    std::vector<int> held_;
    bool backHeld_ = false, paused_ = false, offline_ = false;
};

}  // namespace tb
