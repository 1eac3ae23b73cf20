#pragma once
// The finished house celebrates: once the full-screen ad the ending asks for has closed (or at
// once when none goes up), confetti falls, a fanfare plays, the house hops and the worker
// comes out to cheer beside it. It runs beside the ending's own steps and changes none of them.
// The worker is drawn by this component, so the scene gains no object.
#include "animation/script.h"

namespace tb {

class Celebration : public Script {
public:
    static constexpr const char* kTypeName = "Celebration";
    static constexpr float kHopSeconds = 1.5f;

    // Called once by the ending, after it has asked for the full-screen ad.
    void begin();
    bool celebrating() const { return startedAt_ >= 0; }
    void draw(DrawListBuilder& out) const override;

private:
    Routine Celebrate();
    Routine HopHouse();
    double startedAt_ = -1;
};

void registerCelebration(Registry& r);

}  // namespace tb
