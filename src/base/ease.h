#pragma once
// Easing curves as plain functions of t in [0, 1].
#include <cmath>
#include <optional>
#include <string_view>

#include "base/types.h"

namespace tb {

enum class Ease : uint8_t {
    Linear,
    Spring,
    Punch,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBounce,
    OutBounce,
    InOutBounce,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
};
constexpr size_t kEaseCount = static_cast<size_t>(Ease::InOutElastic) + 1;

// The curves are inline: a tween update calls one per tween per frame.
namespace easing {

inline float outBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

inline float outElastic(float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    constexpr float period = 0.3f;
    return std::pow(2.0f, -10 * t) * std::sin((t - period / 4) * (2 * kPi) / period) + 1;
}

inline float inElastic(float t) { return 1 - outElastic(1 - t); }

// The in-out elastic and back curves have their own constants (a longer period, a deeper
// overshoot) rather than being mirrored halves of the in curve.
inline float inOutElastic(float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    constexpr float period = 0.3f * 1.5f;
    t = t * 2 - 1;
    const float wave = std::sin((t - period / 4) * (2 * kPi) / period);
    return t < 0 ? -0.5f * std::pow(2.0f, 10 * t) * wave : 0.5f * std::pow(2.0f, -10 * t) * wave + 1;
}

inline float inOutBack(float t) {
    constexpr float s = 1.70158f * 1.525f;
    t *= 2;
    if (t < 1) return t * t * ((s + 1) * t - s) / 2;
    t -= 2;
    return (t * t * ((s + 1) * t + s) + 2) / 2;
}

// In-out curves built from the in curve: first half eases in, second half mirrors it.
template <class In>
inline float inOut(In in, float t) {
    return t < 0.5f ? in(t * 2) / 2 : 1 - in((1 - t) * 2) / 2;
}

inline float inPow(float t, int p) {
    float r = 1;
    for (int i = 0; i < p; ++i) r *= t;
    return r;
}

inline float inBack(float t) {
    constexpr float s = 1.70158f;
    return t * t * ((s + 1) * t - s);
}

inline float inExpo(float t) { return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1)); }
inline float inCirc(float t) { return 1 - std::sqrt(1 - t * t); }
inline float inSine(float t) { return 1 - std::cos(t * kPi / 2); }
inline float inBounce(float t) { return 1 - outBounce(1 - t); }

inline float spring(float t) {
    const float v = (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) * (1 + 1.2f * (1 - t));
    return t >= 1 ? 1 : v;
}

inline float punch(float t) {
    if (t <= 0 || t >= 1) return 0;
    constexpr float period = 0.3f;
    return std::pow(2.0f, -10 * t) * std::sin(t * (2 * kPi) / period);
}

inline float outOf(float (*in)(float), float t) { return 1 - in(1 - t); }

}  // namespace easing

// Progress along the curve for t in [0, 1]: 0 at t = 0 and 1 at t = 1 for every curve but
// punch, which is a shake that starts and ends at rest (0) and is used as an offset.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline float
ease(Ease e, float t) {
    using namespace easing;
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::Spring:
            return spring(t);
        case Ease::Punch:
            return punch(t);
        case Ease::InQuad:
            return inPow(t, 2);
        case Ease::OutQuad:
            return 1 - inPow(1 - t, 2);
        case Ease::InOutQuad:
            return inOut([](float x) { return inPow(x, 2); }, t);
        case Ease::InCubic:
            return inPow(t, 3);
        case Ease::OutCubic:
            return 1 - inPow(1 - t, 3);
        case Ease::InOutCubic:
            return inOut([](float x) { return inPow(x, 3); }, t);
        case Ease::InQuart:
            return inPow(t, 4);
        case Ease::OutQuart:
            return 1 - inPow(1 - t, 4);
        case Ease::InOutQuart:
            return inOut([](float x) { return inPow(x, 4); }, t);
        case Ease::InQuint:
            return inPow(t, 5);
        case Ease::OutQuint:
            return 1 - inPow(1 - t, 5);
        case Ease::InOutQuint:
            return inOut([](float x) { return inPow(x, 5); }, t);
        case Ease::InSine:
            return inSine(t);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InExpo:
            return inExpo(t);
        case Ease::OutExpo:
            return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t <= 0 ? 0 : t >= 1 ? 1 : inOut(inExpo, t);
        case Ease::InCirc:
            return inCirc(t);
        case Ease::OutCirc:
            return outOf(inCirc, t);
        case Ease::InOutCirc:
            return inOut(inCirc, t);
        case Ease::InBounce:
            return inBounce(t);
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::InOutBounce:
            return inOut(inBounce, t);
        case Ease::InBack:
            return inBack(t);
        case Ease::OutBack:
            return outOf(inBack, t);
        case Ease::InOutBack:
            return inOutBack(t);
        case Ease::InElastic:
            return inElastic(t);
        case Ease::OutElastic:
            return outElastic(t);
        case Ease::InOutElastic:
            return inOutElastic(t);
    }
    return t;
}

// Names as scene files and scripts write them: "linear", "easeOutElastic", "spring", ...
std::optional<Ease> easeFromName(std::string_view name);
std::string_view easeName(Ease e);

}  // namespace tb
