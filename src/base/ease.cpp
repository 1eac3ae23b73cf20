/*
 * Turns curve names into Ease values and back by scanning one constant table in either direction,
 * so the two lookups cannot disagree about a spelling.
 */
#include "base/ease.h"

namespace tb {
namespace {

struct NamedEase {
    std::string_view name;
    Ease ease;
};

// Rows are found by comparison, not by position, so their order is free. An enumerator left out
// still compiles, but its name is then unknown and easeName reports it as "linear".
constexpr NamedEase kNames[] = {
    {"linear", Ease::Linear},
    {"spring", Ease::Spring},
    {"punch", Ease::Punch},
    {"easeInQuad", Ease::InQuad},
    {"easeOutQuad", Ease::OutQuad},
    {"easeInOutQuad", Ease::InOutQuad},
    {"easeInCubic", Ease::InCubic},
    {"easeOutCubic", Ease::OutCubic},
    {"easeInOutCubic", Ease::InOutCubic},
    {"easeInQuart", Ease::InQuart},
    {"easeOutQuart", Ease::OutQuart},
    {"easeInOutQuart", Ease::InOutQuart},
    {"easeInQuint", Ease::InQuint},
    {"easeOutQuint", Ease::OutQuint},
    {"easeInOutQuint", Ease::InOutQuint},
    {"easeInSine", Ease::InSine},
    {"easeOutSine", Ease::OutSine},
    {"easeInOutSine", Ease::InOutSine},
    {"easeInExpo", Ease::InExpo},
    {"easeOutExpo", Ease::OutExpo},
    {"easeInOutExpo", Ease::InOutExpo},
    {"easeInCirc", Ease::InCirc},
    {"easeOutCirc", Ease::OutCirc},
    {"easeInOutCirc", Ease::InOutCirc},
    {"easeInBounce", Ease::InBounce},
    {"easeOutBounce", Ease::OutBounce},
    {"easeInOutBounce", Ease::InOutBounce},
    {"easeInBack", Ease::InBack},
    {"easeOutBack", Ease::OutBack},
    {"easeInOutBack", Ease::InOutBack},
    {"easeInElastic", Ease::InElastic},
    {"easeOutElastic", Ease::OutElastic},
    {"easeInOutElastic", Ease::InOutElastic},
};

}  // namespace

// The match is exact and case-sensitive: "easeInQuad" gives Ease::InQuad, while "InQuad" or an
// empty name gives nullopt.
std::optional<Ease> easeFromName(std::string_view name) {
    for (const auto& n : kNames)
        if (n.name == name) return n.ease;
    return std::nullopt;
}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view easeName(Ease e) {
    for (const auto& n : kNames)
        if (n.ease == e) return n.name;
    // A value outside the table gets the name of the curve ease() also falls back to, returning t
    // unchanged.
    return "linear";
}

}  // namespace tb
