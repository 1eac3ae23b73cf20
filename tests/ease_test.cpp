#include <gtest/gtest.h>

#include "platform/ease.h"

using tb::Ease;

struct EaseCase {
    const char* name;
    float t;
    float expected;
};

// Known values of the curves at a few points; ends are exact for every curve but punch.
TEST(Ease, KnownValues) {
    const EaseCase cases[] = {
        {"linear", 0.25f, 0.25f},          {"easeInQuad", 0.5f, 0.25f},     {"easeOutQuad", 0.5f, 0.75f},
        {"easeInOutQuad", 0.25f, 0.125f},  {"easeInCubic", 0.5f, 0.125f},   {"easeOutCubic", 0.5f, 0.875f},
        {"easeInOutCubic", 0.75f, 0.9375f}, {"easeInQuart", 0.5f, 0.0625f},  {"easeOutQuart", 0.5f, 0.9375f},
        {"easeInQuint", 0.5f, 0.03125f},   {"easeOutQuint", 0.5f, 0.96875f}, {"easeInOutQuint", 0.5f, 0.5f},
        {"easeInSine", 0.5f, 0.29289f},    {"easeOutSine", 0.5f, 0.70711f}, {"easeInOutSine", 0.25f, 0.14645f},
        {"easeInExpo", 0.5f, 0.03125f},    {"easeOutExpo", 0.5f, 0.96875f}, {"easeInOutExpo", 0.5f, 0.5f},
        {"easeInCirc", 0.5f, 0.13397f},    {"easeOutCirc", 0.5f, 0.86603f}, {"easeInOutCirc", 0.5f, 0.5f},
        {"easeOutBounce", 0.5f, 0.765625f}, {"easeInBounce", 0.5f, 0.234375f}, {"easeInOutBounce", 0.5f, 0.5f},
        {"easeInBack", 0.5f, -0.0876975f}, {"easeOutBack", 0.5f, 1.0876975f}, {"easeInOutBack", 0.5f, 0.5f},
        {"easeOutElastic", 0.5f, 1.015625f}, {"easeInElastic", 0.5f, -0.015625f}, {"easeInOutElastic", 0.5f, 0.5f},
        {"punch", 0.0f, 0.0f},             {"punch", 1.0f, 0.0f},           {"spring", 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        auto e = tb::easeFromName(c.name);
        ASSERT_TRUE(e) << c.name;
        EXPECT_NEAR(tb::ease(*e, c.t), c.expected, 1e-4) << c.name << " at " << c.t;
    }
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (int i = 0; i <= static_cast<int>(Ease::InOutElastic); ++i) {
        const auto e = static_cast<Ease>(i);
        if (e == Ease::Punch) continue;
        EXPECT_NEAR(tb::ease(e, 0), 0, 1e-5) << tb::easeName(e);
        EXPECT_NEAR(tb::ease(e, 1), 1, 1e-5) << tb::easeName(e);
        EXPECT_EQ(tb::easeFromName(tb::easeName(e)), e);
    }
    EXPECT_FALSE(tb::easeFromName("easeOutWobble"));
}
