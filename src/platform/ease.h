#pragma once
// Easing curves as plain functions of t in [0, 1].
#include <optional>
#include <string_view>

namespace tb {

enum class Ease {
    Linear, Spring, Punch,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBounce, OutBounce, InOutBounce,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
};

// Progress along the curve for t in [0, 1]: 0 at t = 0 and 1 at t = 1 for every curve but
// punch, which is a shake that starts and ends at rest (0) and is used as an offset.
float ease(Ease e, float t);

// Names as scene files and scripts write them: "linear", "easeOutElastic", "spring", ...
std::optional<Ease> easeFromName(std::string_view name);
std::string_view easeName(Ease e);

}  // namespace tb
