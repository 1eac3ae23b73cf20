#include "shell/rate.h"

#include "platform/script.h"

namespace tb {

// Placeholder until the gate and the store settings land.
void requestRate(Script&) {}

}  // namespace tb
