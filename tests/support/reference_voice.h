/*
 * Declares the reference renderer, which adds one layer into a caller's buffer.
 */
#pragma once
#include "audio/recipe.h"

namespace tb::test {

void referenceVoice(const synth::Layer& L, double hz, double total, double slide, float* out, size_t n,
                    synth::XorShift& rng);

}  // namespace tb::test
