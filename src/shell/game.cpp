/*
 * Leaves the registry as it is: registerGame adds no component types.
 */
#include "shell/game.h"

#include "platform/registry.h"

namespace tb {

void registerGame(Registry&) {}

}  // namespace tb
