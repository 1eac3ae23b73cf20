#pragma once
// The autoplay player: plays the game from the menu as a child would, by looking at the scene
// rather than by a script per stage. It taps the live button that rocks, presses the armed
// tool and drags it where the arrow points (holding it there while it works, as the brush
// needs), drags each part to its own target, taps the worker and the Next button, and at the
// ending takes Home in one round and Replay in the next. The runner and the desktop demo mode
// use it; it only pushes pointer events, like a device.
#include <deque>
#include <string>

#include "platform/input.h"

namespace tb {

class World;
class Object;

class Autoplayer {
public:
    explicit Autoplayer(World& world, int rounds = 1);

    // Call before every frame: pushes the events of the gesture under way, or picks the next.
    void beforeFrame();
    bool done() const { return done_; }
    bool stuck() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    int round() const { return round_; }

private:
    struct Step {
        int wait;  // frames before this event
        PointerEvent event;
    };

    bool planNext();
    bool planTool(Object& tool);
    bool planButton();
    void planTap(Vec2 screen);
    void planDrag(Vec2 fromScreen, Vec2 toScreen, int frames, int holdFrames);
    Vec2 pressPoint(Object& o) const;
    std::string describe();

    World& world_;
    int rounds_;
    int round_ = 1;
    bool done_ = false;
    std::string error_;
    std::deque<Step> plan_;
    int cooldown_ = 0;
    // "Nothing has changed": the signature of the scene's resting state, checked each second.
    uint64_t signature();
    uint64_t lastSignature_ = 0;
    double unchangedSince_ = 0;
    int lastScene_ = -1;
    // A held tool waits for its hand-over; this many frames at the most before letting go.
    int holdingTool_ = 0;
};

}  // namespace tb
