#include "shell/main_menu.h"

namespace tb {

// Not written yet: MainMenu registers here.
void registerMainMenu(Registry&) {}

}  // namespace tb
