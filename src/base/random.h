#pragma once
// The run's seeded random source, so that a scripted run repeats exactly.
#include <cstdint>

namespace tb {

class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed) {
        state_ = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
        next();
    }
    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1], both ends included.
    float value() { return static_cast<float>(next() >> 40) / static_cast<float>((1u << 24) - 1); }
    float range(float lo, float hi) { return lo + (hi - lo) * value(); }

private:
    uint64_t state_ = 0;
};

}  // namespace tb
