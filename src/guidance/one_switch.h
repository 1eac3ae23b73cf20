#pragma once
// One-switch play, for a child who cannot aim: with the "OneSwitch" setting on, a touch
// anywhere on the screen, or any key (a switch made for such hands is one), is the child's
// signal to go on. The thing the next step uses (the part to place, the tool, the live button)
// glows for a moment, then a tap lands on it for the child; a part or a tool is then carried
// by the helping hand, as in assisted play. The child's own touch never reaches the game, so
// nothing is pressed by chance, and a signal while the hand is at work waits for nothing.
#include "core/world.h"

namespace tb {

class OneSwitch {
public:
    static constexpr double kGlowSeconds = 0.6;  // the thing glows this long before the tap
    static constexpr int kTapFrames = 4;         // the tap made for the child, press to lift
    static constexpr int kPointer = 90;          // its pointer: no finger gets this id

    // Hooks the world's input and frame; every game world calls this once.
    static void install(World& world);

    // What glows now, before the tap lands on it; null when nothing does.
    Object* glowing(World& world) const { return world.get(next_); }

private:
    bool takes(const PointerEvent& e);
    void frame(World& world);
    void overlay(World& world, DrawList& list) const;

    bool on_ = false;
    bool signalled_ = false;
    ObjectId next_;
    double glowSince_ = 0;
    Vec2 tapAt_;
    int liftIn_ = 0;  // frames until the tap made for the child lifts
};

}  // namespace tb
