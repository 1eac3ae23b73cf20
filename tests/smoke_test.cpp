/*
 * Steps a fresh test world three frames and checks its count.
 */
#include <gtest/gtest.h>

#include "support/test_world.h"
TEST(Smoke, FrameRuns) {
    tb::test::TestWorld w;
    w.frame(3);
    EXPECT_EQ(w.world->frameCount(), 3u);
}
