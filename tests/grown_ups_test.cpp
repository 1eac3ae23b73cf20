// The grown-ups' settings: what the preferences hold, and what each does to the game at once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sound.h"
#include "shell/grown_ups.h"
#include "support/stage_fixture.h"

using namespace tb;

namespace {

TEST(GrownUps, SettingsReadTheirKeysAndFallBackOnValuesTheCornerNeverWrites) {
    MemoryPrefs prefs;
    GrownUpSettings d = GrownUpSettings::read(prefs);
    EXPECT_FALSE(d.assistedPlay);
    EXPECT_FALSE(d.easyPlacement);
    EXPECT_TRUE(d.music);
    EXPECT_EQ(d.soundLevel, 2);
    EXPECT_EQ(d.playMinutes, 0);

    for (auto [key, value] : {std::pair{kAssistedPlayKey, 1}, {kEasyPlacementKey, 1}, {kMusicKey, 0},
                              {kSoundLevelKey, 1}, {kPlayMinutesKey, 20}})
        prefs.setInt(key, value);
    GrownUpSettings s = GrownUpSettings::read(prefs);
    EXPECT_TRUE(s.assistedPlay && s.easyPlacement && !s.music);
    EXPECT_EQ(s.soundLevel, 1);
    EXPECT_EQ(s.playMinutes, 20);

    for (auto [key, value] : {std::pair{kAssistedPlayKey, 2}, {kMusicKey, -1}, {kSoundLevelKey, 3},
                              {kPlayMinutesKey, 15}})
        prefs.setInt(key, value);
    GrownUpSettings bad = GrownUpSettings::read(prefs);
    EXPECT_FALSE(bad.assistedPlay);
    EXPECT_TRUE(bad.music);
    EXPECT_EQ(bad.soundLevel, 2);
    EXPECT_EQ(bad.playMinutes, 0);

    EXPECT_EQ(nextSoundLevel(2), 0);
    EXPECT_EQ(nextPlayMinutes(0), 10);
    EXPECT_EQ(nextPlayMinutes(30), 0);
}

// The loudest sample of the next tenth of a second the device would pull.
float loudest(test::StageWorld& g) {
    std::vector<float> out(kSampleRate / 10);
    g.world->mixer().render(out.data(), static_cast<int>(out.size()));
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(GrownUps, MusicOffSilencesTheTuneInTheMixerOutputFromTheFirstSampleAndAtOnce) {
    {
        test::StageWorld g;
        g.device.prefs().setInt(kMusicKey, 0);
        GrownUps::install(*g.world);  // as a program's world starts, with the stored choice
        g.enter(0, 0.5f);
        EXPECT_EQ(loudest(g), 0.0f);
        g.device.prefs().setInt(kMusicKey, 1);
        g.frame();
        loudest(g);  // the short fade back in
        EXPECT_GT(loudest(g), 0.01f);
    }
    test::StageWorld g;
    g.enter(0, 0.5f);
    EXPECT_GT(loudest(g), 0.01f);
    g.device.prefs().setInt(kSoundLevelKey, 0);  // the effects, not the music
    g.frame();
    EXPECT_GT(loudest(g), 0.01f);
    g.device.prefs().setInt(kMusicKey, 0);
    g.frame();
    loudest(g);
    EXPECT_EQ(loudest(g), 0.0f);
}

TEST(GrownUps, TheTimerCountsOnlyStagePlayThatIsNotPaused) {
    test::StageWorld g(0);
    GrownUps& timer = GrownUps::of(*g.world);
    g.seconds(2);
    EXPECT_EQ(timer.played(), 0) << "the menu is no play";
    g.enter(1);
    g.seconds(3);
    EXPECT_NEAR(timer.played(), 3, 0.05);
    g.world->setPaused(true);  // in the background
    g.seconds(5);
    EXPECT_NEAR(timer.played(), 3, 0.05);
    g.world->setPaused(false);
    g.device.prefs().setInt(kPlayMinutesKey, 10);
    EXPECT_FALSE(timer.timeUp(*g.world));
    timer.setPlayed(599.9);
    g.seconds(0.2f);
    EXPECT_TRUE(timer.timeUp(*g.world));
}

}  // namespace
