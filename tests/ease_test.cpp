/*
 * Checks the easing curves by three routes: fixed values looked up by name, a walk over the enum,
 * and, where the tweeny header is present, a dense comparison with that library. The first test
 * also proves the name lookup, and the second takes each name back to its enum value. Punch stands
 * apart: it returns to 0, so it skips the end check and has no row in the tweeny table.
 */
#include "base/ease.h"

#include <gtest/gtest.h>

#if __has_include(<tweeny.h>)
#include <tweeny.h>
// Set only when the header is found, so without tweeny the comparison test is left out of the
// build and the other two still run.
#define TB_HAVE_TWEENY 1
#endif

using tb::Ease;

struct EaseCase {
    const char* name;
    float t;
    float expected;
};

// Known values of the curves at a few points; ends are exact for every curve but punch.
TEST(Ease, KnownValues) {
    // The in and out forms mirror each other, so their rows at 0.5 add up to 1: easeOutBounce
    // gives 0.765625 and easeInBounce 0.234375. The back and elastic rows may leave the range 0 to
    // 1.
    const EaseCase cases[] = {
        {"linear", 0.25f, 0.25f},
        {"easeInQuad", 0.5f, 0.25f},
        {"easeOutQuad", 0.5f, 0.75f},
        {"easeInOutQuad", 0.25f, 0.125f},
        {"easeInCubic", 0.5f, 0.125f},
        {"easeOutCubic", 0.5f, 0.875f},
        {"easeInOutCubic", 0.75f, 0.9375f},
        {"easeInQuart", 0.5f, 0.0625f},
        {"easeOutQuart", 0.5f, 0.9375f},
        {"easeInQuint", 0.5f, 0.03125f},
        {"easeOutQuint", 0.5f, 0.96875f},
        {"easeInOutQuint", 0.5f, 0.5f},
        {"easeInSine", 0.5f, 0.29289f},
        {"easeOutSine", 0.5f, 0.70711f},
        {"easeInOutSine", 0.25f, 0.14645f},
        {"easeInExpo", 0.5f, 0.03125f},
        {"easeOutExpo", 0.5f, 0.96875f},
        {"easeInOutExpo", 0.5f, 0.5f},
        {"easeInCirc", 0.5f, 0.13397f},
        {"easeOutCirc", 0.5f, 0.86603f},
        {"easeInOutCirc", 0.5f, 0.5f},
        {"easeOutBounce", 0.5f, 0.765625f},
        {"easeInBounce", 0.5f, 0.234375f},
        {"easeInOutBounce", 0.5f, 0.5f},
        {"easeInBack", 0.5f, -0.0876975f},
        {"easeOutBack", 0.5f, 1.0876975f},
        {"easeInOutBack", 0.5f, 0.5f},
        {"easeInOutBack", 0.25f, -0.0996818f},
        {"easeOutElastic", 0.5f, 1.015625f},
        {"easeInElastic", 0.5f, -0.015625f},
        {"easeInOutElastic", 0.5f, 0.5f},
        {"easeInOutElastic", 0.25f, 0.0119694f},
        {"punch", 0.0f, 0.0f},
        {"punch", 1.0f, 0.0f},
        {"spring", 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        auto e = tb::easeFromName(c.name);
        // Stops the whole test on an unknown name, because the next line dereferences the result.
        ASSERT_TRUE(e) << c.name;
        // The tolerance leaves room for expected values rounded to five decimals, such as 0.29289.
        EXPECT_NEAR(tb::ease(*e, c.t), c.expected, 1e-4) << c.name << " at " << c.t;
    }
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Relies on the enum running without gaps from 0 to InOutElastic; a curve placed after that
    // one would not be visited.
    for (int i = 0; i <= static_cast<int>(Ease::InOutElastic); ++i) {
        const auto e = static_cast<Ease>(i);
        if (e == Ease::Punch) continue;
        EXPECT_NEAR(tb::ease(e, 0), 0, 1e-5) << tb::easeName(e);
        EXPECT_NEAR(tb::ease(e, 1), 1, 1e-5) << tb::easeName(e);
        EXPECT_EQ(tb::easeFromName(tb::easeName(e)), e);
    }
    EXPECT_FALSE(tb::easeFromName("easeOutWobble"));
}

#ifdef TB_HAVE_TWEENY
// tweeny is an independent implementation of the same published curves.
TEST(Ease, EveryCurveAgreesWithTweeny) {
    struct Pair {
        Ease ours;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        float (*theirs)(float);
    };
// A macro, since the curve is a name inside tweeny::easing and is pasted in as a token. Running
// from 0 to 1 makes the result directly comparable with tb::ease.
#define TB_THEIRS(curve) [](float t) { return tweeny::easing::curve.run(t, 0.0f, 1.0f); }
    const Pair pairs[] = {
        {Ease::Linear, TB_THEIRS(linear)},
        {Ease::InQuad, TB_THEIRS(quadraticIn)},
        {Ease::OutQuad, TB_THEIRS(quadraticOut)},
        {Ease::InOutQuad, TB_THEIRS(quadraticInOut)},
        {Ease::InCubic, TB_THEIRS(cubicIn)},
        {Ease::OutCubic, TB_THEIRS(cubicOut)},
        {Ease::InOutCubic, TB_THEIRS(cubicInOut)},
        {Ease::InQuart, TB_THEIRS(quarticIn)},
        {Ease::OutQuart, TB_THEIRS(quarticOut)},
        {Ease::InOutQuart, TB_THEIRS(quarticInOut)},
        {Ease::InQuint, TB_THEIRS(quinticIn)},
        {Ease::OutQuint, TB_THEIRS(quinticOut)},
        {Ease::InOutQuint, TB_THEIRS(quinticInOut)},
        {Ease::InSine, TB_THEIRS(sinusoidalIn)},
        {Ease::OutSine, TB_THEIRS(sinusoidalOut)},
        {Ease::InOutSine, TB_THEIRS(sinusoidalInOut)},
        {Ease::InExpo, TB_THEIRS(exponentialIn)},
        {Ease::OutExpo, TB_THEIRS(exponentialOut)},
        {Ease::InOutExpo, TB_THEIRS(exponentialInOut)},
        {Ease::InCirc, TB_THEIRS(circularIn)},
        {Ease::OutCirc, TB_THEIRS(circularOut)},
        {Ease::InOutCirc, TB_THEIRS(circularInOut)},
        {Ease::InBounce, TB_THEIRS(bounceIn)},
        {Ease::OutBounce, TB_THEIRS(bounceOut)},
        {Ease::InOutBounce, TB_THEIRS(bounceInOut)},
        {Ease::InBack, TB_THEIRS(backIn)},
        {Ease::OutBack, TB_THEIRS(backOut)},
        {Ease::InOutBack, TB_THEIRS(backInOut)},
        {Ease::InElastic, TB_THEIRS(elasticIn)},
        {Ease::OutElastic, TB_THEIRS(elasticOut)},
        {Ease::InOutElastic, TB_THEIRS(elasticInOut)},
    };
#undef TB_THEIRS
    constexpr int kPoints = 2000;
    for (const Pair& p : pairs) {
        for (int i = 0; i <= kPoints; ++i) {
            // The cast comes before the division; in integers every point but the last would be 0.
            // Both ends are included, so there are 2001 points, 0.0005 apart.
            const float t = static_cast<float>(i) / kPoints;
            // Not const: for InElastic the points between 0.99 and 1 replace it with the
            // equation's value.
            float expected = p.theirs(t);
            // tweeny snaps the elastic-in curve to its end for the last hundredth; the
            // equation holds there instead.
            if (p.ours == Ease::InElastic && t > 0.99f && t < 1)
                expected = -std::pow(2.0f, 10 * (t - 1)) * std::sin((t - 1 - 0.075f) * (2 * tb::kPi) / 0.3f);
            EXPECT_NEAR(tb::ease(p.ours, t), expected, 1e-3) << tb::easeName(p.ours) << " at " << t;
        }
    }
}
#endif
