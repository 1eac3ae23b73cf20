#pragma once
#include "platform/script.h"

namespace tb {
void registerMainMenu(Registry& r);
}  // namespace tb
