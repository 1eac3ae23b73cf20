#include "stages/stages.h"

namespace tb {

// Not written yet: the stage registers its script and drag rules here.
void registerWoodPiece(Registry&) {}

}  // namespace tb
