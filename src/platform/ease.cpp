/*
 * Maps a curve and a time t to progress, and curves to their scene-file names and back. The in
 * curves are the base: out curves mostly mirror them, and in-out curves join two halves through
 * inOut. ease() does not clamp t, so the caller keeps it in [0, 1].
 */
#include "platform/ease.h"

#include <cmath>

#include "platform/types.h"

namespace tb {
namespace {

// Four parabolas, each reaching 1 where it meets the next, because n is d * d. At t = 2 / d the
// second arc gives 0.25 + 0.75 = 1. The added constants are the low points of the bounces.
float outBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
    if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// The ends are set by hand: at t = 1 the formula itself gives about 1.0005, which would leave a
// moved object slightly off its target.
float outElastic(float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    constexpr float period = 0.3f;
    return std::pow(2.0f, -10 * t) * std::sin((t - period / 4) * (2 * kPi) / period) + 1;
}

float inElastic(float t) { return 1 - outElastic(1 - t); }

// In-out curves built from the in curve: first half eases in, second half mirrors it.
template <class In>
float inOut(In in, float t) {
    // With a square as the in curve, t = 0.25 gives 0.25 / 2 = 0.125 and t = 0.75 gives 1 - 0.125
    // = 0.875.
    return t < 0.5f ? in(t * 2) / 2 : 1 - in((1 - t) * 2) / 2;
}

float inPow(float t, int p) {
    float r = 1;
    for (int i = 0; i < p; ++i) r *= t;
    return r;
}

// Dips below zero before it rises, to about -0.088 at t = 0.5, so users of the result must accept
// values outside [0, 1].
float inBack(float t) {
    constexpr float s = 1.70158f;
    return t * t * ((s + 1) * t - s);
}

// The power alone would start at 2^-10, not at 0, hence the special case.
float inExpo(float t) { return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1)); }
// Needs t no greater than 1: past it the root is of a negative number and gives NaN.
float inCirc(float t) { return 1 - std::sqrt(1 - t * t); }
float inSine(float t) { return 1 - std::cos(t * kPi / 2); }
float inBounce(float t) { return 1 - outBounce(1 - t); }

float spring(float t) {
    const float v = (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) *
                    (1 + 1.2f * (1 - t));
    // Past t = 1 the pow above has a negative base and gives NaN, so the end is chosen by t and v
    // is dropped.
    return t >= 1 ? 1 : v;
}

// A sine that dies away, with its first peak of about 0.59 at t = 0.075, a quarter of the period.
float punch(float t) {
    if (t <= 0 || t >= 1) return 0;
    constexpr float period = 0.3f;
    return std::pow(2.0f, -10 * t) * std::sin(t * (2 * kPi) / period);
}

// Turns an in curve around in both time and value: at t = 0.25 it returns 1 - in(0.75).
float outOf(float (*in)(float), float t) { return 1 - in(1 - t); }

struct NamedEase {
    std::string_view name;
    Ease ease;
};

// Searched in both directions, so a new Ease needs a row here; without one it has no readable name
// and easeName() calls it linear.
constexpr NamedEase kNames[] = {
    {"linear", Ease::Linear},           {"spring", Ease::Spring},
    {"punch", Ease::Punch},             {"easeInQuad", Ease::InQuad},
    {"easeOutQuad", Ease::OutQuad},     {"easeInOutQuad", Ease::InOutQuad},
    {"easeInCubic", Ease::InCubic},     {"easeOutCubic", Ease::OutCubic},
    {"easeInOutCubic", Ease::InOutCubic}, {"easeInQuart", Ease::InQuart},
    {"easeOutQuart", Ease::OutQuart},   {"easeInOutQuart", Ease::InOutQuart},
    {"easeInQuint", Ease::InQuint},     {"easeOutQuint", Ease::OutQuint},
    {"easeInOutQuint", Ease::InOutQuint}, {"easeInSine", Ease::InSine},
    {"easeOutSine", Ease::OutSine},     {"easeInOutSine", Ease::InOutSine},
    {"easeInExpo", Ease::InExpo},       {"easeOutExpo", Ease::OutExpo},
    {"easeInOutExpo", Ease::InOutExpo}, {"easeInCirc", Ease::InCirc},
    {"easeOutCirc", Ease::OutCirc},     {"easeInOutCirc", Ease::InOutCirc},
    {"easeInBounce", Ease::InBounce},   {"easeOutBounce", Ease::OutBounce},
    {"easeInOutBounce", Ease::InOutBounce}, {"easeInBack", Ease::InBack},
    {"easeOutBack", Ease::OutBack},     {"easeInOutBack", Ease::InOutBack},
    {"easeInElastic", Ease::InElastic}, {"easeOutElastic", Ease::OutElastic},
    {"easeInOutElastic", Ease::InOutElastic},
};

}  // namespace

float ease(Ease e, float t) {
    switch (e) {
        case Ease::Linear: return t;
        case Ease::Spring: return spring(t);
        case Ease::Punch: return punch(t);
        case Ease::InQuad: return inPow(t, 2);
        case Ease::OutQuad: return 1 - inPow(1 - t, 2);
        case Ease::InOutQuad: return inOut([](float x) { return inPow(x, 2); }, t);
        case Ease::InCubic: return inPow(t, 3);
        case Ease::OutCubic: return 1 - inPow(1 - t, 3);
        case Ease::InOutCubic: return inOut([](float x) { return inPow(x, 3); }, t);
        case Ease::InQuart: return inPow(t, 4);
        case Ease::OutQuart: return 1 - inPow(1 - t, 4);
        case Ease::InOutQuart: return inOut([](float x) { return inPow(x, 4); }, t);
        case Ease::InQuint: return inPow(t, 5);
        case Ease::OutQuint: return 1 - inPow(1 - t, 5);
        case Ease::InOutQuint: return inOut([](float x) { return inPow(x, 5); }, t);
        case Ease::InSine: return inSine(t);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InExpo: return inExpo(t);
        case Ease::OutExpo: return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo: return t <= 0 ? 0 : t >= 1 ? 1 : inOut(inExpo, t);
        case Ease::InCirc: return inCirc(t);
        case Ease::OutCirc: return outOf(inCirc, t);
        case Ease::InOutCirc: return inOut(inCirc, t);
        case Ease::InBounce: return inBounce(t);
        case Ease::OutBounce: return outBounce(t);
        case Ease::InOutBounce: return inOut(inBounce, t);
        case Ease::InBack: return inBack(t);
        case Ease::OutBack: return outOf(inBack, t);
        case Ease::InOutBack: return inOut(inBack, t);
        case Ease::InElastic: return inElastic(t);
        case Ease::OutElastic: return outElastic(t);
        case Ease::InOutElastic: return inOut(inElastic, t);
    }
    // Reached only by a value outside the enum, which then moves linearly.
    return t;
}

// The match is exact, case included; an unknown name gives nullopt and leaves the fallback to the
// caller.
std::optional<Ease> easeFromName(std::string_view name) {
    for (const auto& n : kNames)
        if (n.name == name) return n.ease;
    return std::nullopt;
}

std::string_view easeName(Ease e) {
    for (const auto& n : kNames)
        if (n.ease == e) return n.name;
    return "linear";
}

}  // namespace tb
