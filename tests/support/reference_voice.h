#pragma once
#include "platform/sound_recipe.h"

namespace tb::test {

void referenceVoice(const synth::Layer& L, double hz, double total, double slide, float* out, size_t n,
                    synth::XorShift& rng);

}  // namespace tb::test
