// A sound recipe, synthesised.
#include <string>
#include <string_view>

#include "audio/sound.h"

// The view carries the input's exact length, so zero bytes inside count and no terminator is
// promised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tb::SoundClip clip;
    std::string error;
    tb::synthesize("fuzz", std::string_view(reinterpret_cast<const char*>(data), size), clip, error);
    return 0;
}
