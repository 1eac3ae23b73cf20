#pragma once
// Assisted play: for a child who cannot drag yet, a tap on the live tool or part makes its
// next drag, shown as a hand would make it. The drag goes through the object's own Drag
// handlers, so the stage answers exactly as it does to a finger. A child who drags still can:
// only a press and lift on the spot is taken on.
#include "animation/script.h"

namespace tb {

class Drag;
class DragRules;

class HelpingHand : public Script {
public:
    static constexpr const char* kTypeName = "HelpingHand";
    static constexpr float kTravelSeconds = 1.0f;  // as slow as a grown-up showing how

    // The drag table's tap helper: with assisted play (or one-switch play) on and no hand
    // already at work, starts the drag the player's judgement gives from `lift`; false leaves
    // the tap to the Drag.
    static bool take(Drag& drag, Vec2 lift);
    // A hand is making a drag in this world.
    static bool busy(World& world);

    void update() override;

private:
    void finish();
    ObjectId held_{};
    uint64_t dragSerial_ = 0;
    Vec2 from_{}, to_{};   // screen pixels
    float travelled_ = 0;  // 0..1 of the way
    int holdFrames_ = 0;   // at the drop point, before the lift
    bool wiggle_ = false;  // a tool works while it rests there, as a finger rubs
    int frame_ = 0;
};

void registerHelpingHand(Registry& r);
// The hand takes a tap on a part or tool for the child (DragRules' tap helper).
void addHelpingHandDragRules(DragRules& rules);

}  // namespace tb
