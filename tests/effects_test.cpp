/*
 * Runs the motion and attention effects in a small test world and checks what they leave behind:
 * angles, positions, colours, texture offsets and log lines. Each test builds its own Fx, adds
 * components to fresh objects, then steps frames or moves a finger. Frames count as sixtieths of a
 * second, so the frame counts are part of the expected values.
 */
#include "effects/effects.h"

#include <gtest/gtest.h>

#include "app/game.h"
#include "support/test_world.h"

using namespace tb;

namespace {

struct Fx : test::TestWorld {
    // Registers the game before a test creates its first object.
    Fx() { registerGame(registry); }
};

// Brings an angle into -180 to 180, so that 315 compares as -45 whichever way the turn is
// reported. fmod keeps the sign, hence the two branches: -190 becomes 170.
float wrapped(float z) {
    z = std::fmod(z, 360.0f);
    return z > 180 ? z - 360 : z < -180 ? z + 360 : z;
}

TEST(MotionEffects, SpinsAndTilts) {
    Fx f;
    Object& spin = f.world->create("Spin");
    spin.add<LoopRotate>();
    Object& tilt = f.world->create("Tilt");
    tilt.add<Rotation>();
    f.frame(61);  // started on the first frame, then one second of turning
    EXPECT_NEAR(wrapped(spin.eulerAngles().z), -45, 0.1) << "clockwise, 45 degrees a second";
    EXPECT_NEAR(wrapped(tilt.eulerAngles().z), 5 - 20, 0.1) << "tilted by 5, then 20 degrees a second";
}

TEST(MotionEffects, RotateAxixTurnsWithTheFingerWithoutSnapping) {
    Fx f;
    Object& dial = f.world->create("Dial");
    dial.setLocalEulerAngles({10, 0, 30});
    // Reaches 1.5 to each side, so the finger at distance 1 lands on the dial.
    dial.add<BoxCollider>().size = {3, 3, 0.2f};
    dial.add<RotateAxix>();
    f.frame();
    f.press(0, {1, 0});  // finger at 0 degrees, the dial at 30
    EXPECT_TRUE(f.logged("info: 123"));
    f.move(0, {1, 0});
    EXPECT_NEAR(dial.eulerAngles().z, 30, 1e-3) << "no jump on the first move";
    EXPECT_EQ(dial.eulerAngles().x, 0) << "tilt about x is lost on a move";
    // The dial keeps its 30 degree lead over the finger: the finger at 90 gives 120, and at 180
    // gives 210, which wraps to -150.
    f.move(0, {0, 1});
    EXPECT_NEAR(dial.eulerAngles().z, 120, 1e-3);
    f.move(0, {-1, 0});
    EXPECT_NEAR(wrapped(dial.eulerAngles().z), -150, 1e-3);
}

TEST(MotionEffects, ScrollScriptDriftsAlongItsOwnAxes) {
    Fx f;
    Object& cloud = f.world->create("Cloud");
    cloud.add<ScrollScript>();
    Object& still = f.world->create("Still");
    still.add<ScrollScript>().speed = {0, 2};
    f.frame(60);  // it moves from its first frame on
    EXPECT_NEAR(cloud.position().x, -3, 1e-3);
    EXPECT_EQ(still.position().x, 0) << "no speed on x, no move on x";
    EXPECT_NEAR(still.position().y, 0, 1e-6) << "direction y of 0 stops the y drift";
}

TEST(MotionEffects, BackgroundScrollLogsEveryFrameAndRestoresTheOffset) {
    Fx f;
    Object& bg = f.world->create("Bg");
    auto& sprite = bg.add<Sprite>();
    sprite.materialName = "sky";
    Material& m = f.world->sprites().material("sky");
    // A non-zero offset set before the first frame, so the restore at the end can be told from the
    // 0 that scrolling writes.
    m.mainTextureOffset = {0.25f, 0.5f};
    auto& scroll = bg.add<bgScrollling>();
    f.world->create("collision").add<ParticleSystem>();
    f.world->create("partical1").add<ParticleSystem>();
    f.frame(3);
    EXPECT_EQ(std::count_if(f.lines.begin(), f.lines.end(), [](auto& l) { return l == "info: X1 :0"; }), 3)
        << "speed 0 keeps the offset at 0 and logs each frame";
    EXPECT_EQ(m.mainTextureOffset, (Vec2{0, 0}));
    EXPECT_EQ(f.world->tryFind("collision")->get<ParticleSystem>()->sortingOrder, 50);
    scroll.speed = 0.5f;
    f.frame();
    // The offset is time times speed, wrapped at 1: at 3 seconds, 1.5 would become 0.5.
    EXPECT_TRUE(f.logged("info: X1 :" + decimal(std::fmod(static_cast<float>(f.world->time()) * 0.5f, 1.0f))));
    // No frame follows, so disabling must restore the offset by itself.
    scroll.setEnabled(false);
    EXPECT_EQ(m.mainTextureOffset, (Vec2{0.25f, 0.5f}));
}

TEST(AttentionEffects, ReadyBlinksEveryPointTwoSecondsAfterLeavingTheSceneAlone) {
    Fx f;
    Object& o = f.world->create("Ready");
    auto& s = o.add<Sprite>();
    s.color = {1, 0, 0, 0.5f};
    o.add<ReadyEffect>();
    // Twelve frames are 0.2 s. The change shows on frame 13, and the next one 12 frames later, on
    // frame 25.
    f.frame(12);
    EXPECT_EQ(s.color, (Color{1, 0, 0, 0.5f})) << "the first 0.2 s leave the sprite as the scene set it";
    f.frame(1);
    EXPECT_EQ(s.color, kShown);
    f.frame(12);
    EXPECT_EQ(s.color, kHidden);
}

}  // namespace
