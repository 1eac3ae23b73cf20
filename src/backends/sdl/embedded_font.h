#pragma once
// The game's own font, built into the program so that text never depends on the machine:
// kEmbeddedFontBytes is 0 when the build found no font to build in.
#include <cstddef>

namespace tb {

extern const unsigned char kEmbeddedFont[];
extern const std::size_t kEmbeddedFontBytes;

}  // namespace tb
