#pragma once
// What helps a child along in every scene, around the stages' own steps; the game registers it
// beside the stages (registerGame).
#include "guidance/helping_hand.h"
#include "guidance/hints.h"
#include "guidance/scenery.h"

namespace tb {
inline void registerGuidance(Registry& r) {
    registerHints(r);
    registerScenery(r);
    registerHelpingHand(r);
}
}  // namespace tb
