// The grown-ups' settings: what the preferences hold, and what each does to the game at once.
#include "shell/grown_ups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/runner/autoplay.h"
#include "audio/sound.h"
#include "base/random.h"
#include "shell/grown_ups_corner.h"
#include "shell/languages.h"
#include "shell/parental_gate.h"
#include "shell/resting_scene.h"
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

    for (auto [key, value] : {std::pair{kAssistedPlayKey, 1},
                              {kEasyPlacementKey, 1},
                              {kMusicKey, 0},
                              {kSoundLevelKey, 1},
                              {kPlayMinutesKey, 20}})
        prefs.setInt(key, value);
    GrownUpSettings s = GrownUpSettings::read(prefs);
    EXPECT_TRUE(s.assistedPlay && s.easyPlacement && !s.music);
    EXPECT_EQ(s.soundLevel, 1);
    EXPECT_EQ(s.playMinutes, 20);

    for (auto [key, value] :
         {std::pair{kAssistedPlayKey, 2}, {kMusicKey, -1}, {kSoundLevelKey, 3}, {kPlayMinutesKey, 15}})
        prefs.setInt(key, value);
    GrownUpSettings bad = GrownUpSettings::read(prefs);
    EXPECT_FALSE(bad.assistedPlay);
    EXPECT_TRUE(bad.music);
    EXPECT_EQ(bad.soundLevel, 2);
    EXPECT_EQ(bad.playMinutes, 0);

    // Every timer the corner offers is read back as it was set.
    for (int minutes : {0, 10, 20, 30}) {
        prefs.setInt(kPlayMinutesKey, minutes);
        EXPECT_EQ(GrownUpSettings::read(prefs).playMinutes, minutes);
    }

    EXPECT_EQ(nextSoundLevel(2), 1);
    EXPECT_EQ(nextSoundLevel(0), 2);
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
        test::StageWorld g{test::StageWorld::Audible{}};
        g.device.prefs().setInt(kMusicKey, 0);
        GrownUps::install(*g.world);  // as a program's world starts, with the stored choice
        g.enter(0, 0.5f);
        g.device.prefs().setInt(kMusicKey, 1);
        g.frame();
        loudest(g);  // the short fade back in
        EXPECT_GT(loudest(g), 0.01f);
    }
    test::StageWorld g{test::StageWorld::Audible{}};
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

// How loud a sound of the game comes out at each sound level: full as it was made, soft still
// plainly heard but well down (between -12 and -6 dB), off not at all.
TEST(GrownUps, TheSoundLevelSetsHowLoudTheEffectsSound) {
    const struct {
        int level;
        float least, most;  // of the full level
    } cases[] = {{2, 1, 1}, {1, 0.25f, 0.5f}, {0, 0, 0}};
    const SoundClip pop{"pop", std::vector<float>(kSampleRate, 0.2f)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        test::StageWorld g{test::StageWorld::Audible{}};
        g.device.prefs().setInt(kMusicKey, 0);
        g.device.prefs().setInt(kSoundLevelKey, c.level);
        GrownUps::install(*g.world);
        g.world->mixer().playOneShot(1, &pop, 1);
        const float level = loudest(g) / 0.2f;
        EXPECT_GE(level, c.least - 1e-4f);
        EXPECT_LE(level, c.most + 1e-4f);
    }
}

TEST(GrownUps, TheTimerCountsOnlyStagePlayThatIsNotPausedFromWhenItIsSet) {
    test::StageWorld g(0);
    GrownUps& timer = GrownUps::of(*g.world);
    g.device.prefs().setInt(kPlayMinutesKey, 10);
    g.seconds(2);
    EXPECT_EQ(timer.played(), 0) << "the menu is no play";
    g.enter(1);
    g.seconds(3);
    EXPECT_NEAR(timer.played(), 3, 0.05);
    g.world->setPaused(true);  // in the background
    g.seconds(5);
    EXPECT_NEAR(timer.played(), 3, 0.05);
    g.world->setPaused(false);
    EXPECT_FALSE(timer.timeUp(*g.world));
    timer.setPlayed(599.9);
    EXPECT_FALSE(timer.timeUp(*g.world)) << "a tenth of a second short of ten minutes";
    g.seconds(0.2f);
    EXPECT_TRUE(timer.timeUp(*g.world));

    // Without a timer, 25 minutes of play; then 10 minutes are set: they start now.
    g.device.prefs().setInt(kPlayMinutesKey, 0);
    g.seconds(25 * 60);
    EXPECT_EQ(timer.played(), 0) << "no timer, nothing counted";
    g.device.prefs().setInt(kPlayMinutesKey, 10);
    g.seconds(1);
    EXPECT_FALSE(timer.timeUp(*g.world));
    EXPECT_NEAR(timer.played(), 1, 0.05);
    g.device.prefs().setInt(kPlayMinutesKey, 20);
    g.frame();
    EXPECT_LT(timer.played(), 0.05) << "a changed timer starts over";
}

// A grown-up answers the gate: the three keys it asks for.
void answerGate(test::StageWorld& g) {
    ParentalGate* gate = g.obj("ParentalGate").get<ParentalGate>();
    ASSERT_NE(gate, nullptr);
    const std::vector<int> answer(std::begin(gate->answer), std::end(gate->answer));  // the gate goes at the last
    for (int digit : answer) g.tap("GateKey" + std::to_string(digit));
}

TEST(GrownUpsCorner, RandomTapsOnTheCornerButtonNeverGetPastTheGate) {
    test::StageWorld g(0, 2.5f);
    Random random(7);
    auto anywhere = [&] {
        return Vec2{static_cast<float>(random.next() % 1280) / 100 - 6.4f,
                    static_cast<float>(random.next() % 720) / 100 - 3.6f};
    };
    for (int i = 0; i < 150; ++i) {
        if (!ParentalGate::isOpen(*g.world)) g.tap("GrownUpsBtn");
        g.press(0, anywhere());
        g.release(0);
        ASSERT_FALSE(GrownUpsCorner::isOpen(*g.world)) << "tap " << i;
        ASSERT_EQ(g.world->sceneIndex(), 0) << "nothing under the gate took a tap";
    }
}

TEST(GrownUpsCorner, ThroughTheGateEachIconSwitchesAtOnceAndBackClosesIt) {
    test::StageWorld g(0, 2.5f);
    g.tap("GrownUpsBtn");
    answerGate(g);
    ASSERT_TRUE(GrownUpsCorner::isOpen(*g.world));
    const std::pair<int, const char*> icons[] = {{GrownUpsCorner::kMusic, kMusicKey},
                                                 {GrownUpsCorner::kSound, kSoundLevelKey},
                                                 {GrownUpsCorner::kEasyPlacement, kEasyPlacementKey},
                                                 {GrownUpsCorner::kAssistedPlay, kAssistedPlayKey},
                                                 {GrownUpsCorner::kPlayTimer, kPlayMinutesKey},
                                                 {GrownUpsCorner::kOneSwitch, kOneSwitchKey}};
    for (auto [icon, key] : icons) g.tap("CornerIcon" + std::to_string(icon));
    const GrownUpSettings s = GrownUpSettings::of(*g.world);
    EXPECT_FALSE(s.music);
    EXPECT_EQ(s.soundLevel, 1);
    EXPECT_TRUE(s.easyPlacement && s.assistedPlay && s.oneSwitch);
    EXPECT_EQ(s.playMinutes, 10);
    EXPECT_EQ(g.world->mixer().busGain(SoundBus::Music), 0.0f) << "the tune stops with the tap";

    g.world->input().pushBack(true);
    g.frame(3);
    g.world->input().pushBack(false);
    g.frame(3);
    EXPECT_FALSE(GrownUpsCorner::isOpen(*g.world));
    EXPECT_FALSE(g.obj("Dialogbox").activeInHierarchy()) << "the back key closed the corner, nothing more";
}

TEST(GrownUpsCorner, TheGateAndTheCornerSpeakTheDevicesLanguageUnlessOneIsChosen) {
    struct Case {
        std::vector<std::string> locales;
        int chosen;  // the Language preference; -1 for none stored
        const char* prompt;
    };
    const Case cases[] = {
        {{}, -1, "For grown-ups, tap:"},
        {{"pt-BR", "en-US"}, -1, "Para adultos, toque:"},
        {{"de_AT.UTF-8"}, -1, "Für Erwachsene, tippen Sie:"},
        {{"nl-NL", "FR-ca"}, -1, "Pour les adultes, touchez :"},  // the first one the game speaks
        {{"sv"}, -1, "For grown-ups, tap:"},
        {{"ja-JP"}, 2, "Para adultos, toca:"},         // the grown-up's choice wins
        {{"ja-JP"}, 0, "保護者の方へ。順にタップ："},  // 0 follows the device
        {{"es"}, 99, "Para adultos, toca:"},           // a value the corner never writes follows the device too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        test::StageWorld g;
        g.device.locales = c.locales;
        if (c.chosen >= 0) g.device.prefs().setInt(kLanguageKey, c.chosen);
        g.enter(0, 2.5f);
        g.tap("GrownUpsBtn");
        const std::string question = g.obj("GatePrompt").get<Text>()->text;
        EXPECT_EQ(question.substr(0, question.find('\n')), c.prompt);
    }
}

TEST(GrownUpsCorner, TheLanguageIconStepsThroughEveryLanguageAndBackToTheDevices) {
    test::StageWorld g(0, 2.5f);
    g.device.locales = {"fr"};
    g.tap("GrownUpsBtn");
    answerGate(g);
    ASSERT_TRUE(GrownUpsCorner::isOpen(*g.world));
    const std::string icon = "CornerIcon" + std::to_string(GrownUpsCorner::kLanguage);
    const std::string label = "CornerLabel" + std::to_string(GrownUpsCorner::kLanguage);
    EXPECT_EQ(g.obj(label).get<Text>()->text, "Langue\nautomatique");
    std::vector<std::string> titles;
    for (int i = 0; i <= static_cast<int>(Language::kCount); ++i) {
        g.tap(icon);
        g.seconds(0.5f);  // the icon's press runs its course before the next
        titles.push_back(g.obj("CornerTitle").get<Text>()->text);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"For grown-ups", "Para adultos", "Pour les adultes", "Für Erwachsene",
                                                "Para adultos", "保護者の方へ", "Pour les adultes"}));
    EXPECT_EQ(g.device.prefs().getInt(kLanguageKey, -1), 0) << "back to the device's own";
}

TEST(GrownUpsCorner, WhenTheDeviceCannotKeepSettingsTheCornerSaysSoAndTheSwitchesStillWork) {
    test::StageWorld g(0, 2.5f);
    g.tap("GrownUpsBtn");
    answerGate(g);
    EXPECT_EQ(g.world->tryFind("CornerNotKept"), nullptr) << "settings are kept: nothing to say";
    g.device.memoryPrefs().keeps = false;  // the storage fails from here on
    g.tap("CornerIcon" + std::to_string(GrownUpsCorner::kMusic));
    EXPECT_FALSE(GrownUpSettings::of(*g.world).music) << "the switch works for this run";
    ASSERT_NE(g.world->tryFind("CornerNotKept"), nullptr);
    EXPECT_TRUE(g.obj("CornerNotKept").activeInHierarchy());
    EXPECT_EQ(g.obj("CornerNotKeptLabel").get<Text>()->text, "Not saved");
}

// The night lies as the day did on every shape: its ground on the day's horizon, the house
// standing on it, the moon whole in the sky.
TEST(RestingScene, TheHouseStandsOnTheDaysHorizonUnderAWholeMoon) {
    for (const Vec2 screen :
         {Vec2{1280, 720}, Vec2{1024, 768}, Vec2{2000, 900}, Vec2{2520, 1080}, Vec2{1000, 1000}, Vec2{540, 1080}}) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        test::StageWorld g;
        g.device.setScreen(screen);
        g.enter(9);
        const Rect day = *g.world->drawnBounds(g.obj("Grass"));
        RestingScene::open(*g.world, 3);
        g.frame();
        const Rect ground = *g.world->drawnBounds(g.obj("RestGround"));
        EXPECT_NEAR(ground.maxY, day.maxY, 0.01f);
        const float horizon = ground.maxY - 0.5f;  // the grass starts 40 px below the art's top, at 1.25
        EXPECT_NEAR(g.world->drawnBounds(g.obj("RestHouse"))->minY, horizon, 0.3f);
        // The moon: a circle of 76 px about (1180, 190) in the 1600 x 900 sky.
        const Rect sky = *g.world->drawnBounds(g.obj("RestSky"));
        const float px = (sky.maxX - sky.minX) / 1600;
        const Vec2 moon{sky.minX + 1180 * px, sky.maxY - 190 * px};
        const Rect view = g.world->visibleRect();
        EXPECT_TRUE(view.contains({moon.x - 76 * px, moon.y - 76 * px}) &&
                    view.contains({moon.x + 76 * px, moon.y + 76 * px}));
        for (const char* night : {"RestSky", "RestGround", "RestHouse"}) EXPECT_TRUE(g.world->onScreen(g.obj(night)));
    }
}

// As the house goes to sleep the tune fades out over seconds, not with a click.
TEST(RestingScene, TheTuneFadesSlowlyAsTheHouseGoesToSleep) {
    test::StageWorld g{test::StageWorld::Audible{}};
    g.enter(9, 0.5f);
    Mixer& mixer = g.world->mixer();
    std::vector<float> second(kSampleRate);
    mixer.render(second.data(), kSampleRate);
    ASSERT_EQ(mixer.busGain(SoundBus::Music), 1.0f);
    RestingScene::open(*g.world, 3);
    mixer.render(second.data(), kSampleRate);
    EXPECT_GT(mixer.busGain(SoundBus::Music), 0.5f) << "a second in, still plainly heard";
    for (int s = 0; s < 3; ++s) mixer.render(second.data(), kSampleRate);
    EXPECT_EQ(mixer.busGain(SoundBus::Music), 0.0f) << "quiet after four";
}

TEST(GrownUpsCorner, WhenTheTimeIsUpTheStageFinishesThenOnlyTheGatePlaysOn) {
    test::StageWorld g(9);
    g.device.prefs().setInt(kPlayMinutesKey, 10);
    g.frame();  // the timer is read as set
    GrownUps& timer = GrownUps::of(*g.world);
    timer.setPlayed(598);  // up early in the stage, which plays on to its end
    Autoplayer child(*g.world, 1, g.ads);
    for (int i = 0; i < 60 * 120 && !RestingScene::isOpen(*g.world); ++i) {
        child.beforeFrame();
        g.frame();
    }
    ASSERT_TRUE(RestingScene::isOpen(*g.world));
    EXPECT_TRUE(g.logged("info: Play time is up: resting"));
    EXPECT_GT(timer.played(), 600);
    const double rested = timer.played();

    Random random(3);
    for (int i = 0; i < 40; ++i) {
        g.press(0, {static_cast<float>(random.next() % 1280) / 100 - 6.4f,
                    static_cast<float>(random.next() % 720) / 100 - 3.6f});
        g.release(0);
    }
    g.tap("NextBtn");
    g.seconds(5);
    EXPECT_EQ(g.world->sceneIndex(), 9) << "no tap of the child's goes on";
    EXPECT_EQ(timer.played(), rested) << "resting is no play";

    // A step that asks for the next scene while the child rests brings no second night.
    g.world->send(g.obj("WoodPiece"), "NextScene");
    g.frame();
    int nights = 0;
    g.world->forEachObject([&nights](Object& o) { nights += o.get<RestingScene>() != nullptr; });
    EXPECT_EQ(nights, 1);
    EXPECT_EQ(g.world->sceneIndex(), 9);

    g.tap("RestGrownUpsBtn");
    answerGate(g);
    g.frame(2);
    EXPECT_EQ(g.world->sceneIndex(), 3) << "on to the next stage";
    EXPECT_LT(timer.played(), 1) << "the timer starts over";
}

}  // namespace
