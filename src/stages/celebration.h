#pragma once
// The finished house celebrates: the moment the last window lands, a chime and a short burst
// of confetti from the house, before the full-screen ad the ending asks for; once that ad has
// closed (or at once when none goes up), confetti falls, a fanfare plays, the house hops and
// the worker comes out to cheer beside it. It runs beside the ending's own steps and changes none of them.
// The burst and the worker are drawn by this component, so the scene gains no object.
#include "animation/script.h"

namespace tb {

class Celebration final : public Script {
public:
    static constexpr const char* kTypeName = "Celebration";
    static constexpr float kHopSeconds = 1.5f;
    static constexpr float kBurstSeconds = 0.9f;
    static constexpr int kBurstPieces = 16;

    // Called once by the ending as the last window lands, before it asks for the ad.
    void reward();
    // Called once by the ending, after it has asked for the full-screen ad.
    void begin();
    bool celebrating() const { return startedAt_ >= 0; }
    // The first burst is flying (it stands still with game time under the ad).
    bool bursting() const;
    void draw(DrawListBuilder& out) const override;

private:
    Routine Celebrate();
    Routine HopHouse();
    void drawBurst(DrawListBuilder& out) const;
    double startedAt_ = -1;
    double burstAt_ = -1;
};

void registerCelebration(Registry& r);

}  // namespace tb
