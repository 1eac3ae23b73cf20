#include "shell/grown_ups.h"

#include "audio/sound.h"
#include "core/world.h"

namespace tb {

namespace {

constexpr float kSoftEffects = 0.35f;  // about -9 dB: still heard, no longer loud
constexpr float kChangeFade = 0.05f;   // a switch in the corner never clicks
constexpr float kNightFade = 4.0f;     // the tune fades slowly as the house goes to sleep

bool isStage(int sceneIndex) { return sceneIndex >= 1 && sceneIndex <= 9; }

}  // namespace

GrownUpSettings GrownUpSettings::read(const Prefs& prefs) {
    GrownUpSettings s;
    auto flag = [&](const char* key, bool& out) {
        const int v = prefs.getInt(key, out ? 1 : 0);
        if (v == 0 || v == 1) out = v == 1;
    };
    flag(kAssistedPlayKey, s.assistedPlay);
    flag(kEasyPlacementKey, s.easyPlacement);
    flag(kMusicKey, s.music);
    flag(kOneSwitchKey, s.oneSwitch);
    if (const int v = prefs.getInt(kSoundLevelKey, s.soundLevel); v >= 0 && v <= 2) s.soundLevel = v;
    if (const int v = prefs.getInt(kPlayMinutesKey, s.playMinutes); v == 0 || v == 10 || v == 20 || v == 30)
        s.playMinutes = v;
    return s;
}

GrownUpSettings GrownUpSettings::of(World& world) { return read(world.device().prefs()); }

int nextSoundLevel(int level) { return (level + 2) % 3; }  // full, soft, off, full again

int nextPlayMinutes(int minutes) { return minutes >= 30 ? 0 : (minutes / 10 + 1) * 10; }

GrownUps& GrownUps::of(World& world) { return world.state<GrownUps>(); }

void GrownUps::install(World& world) {
    GrownUps& g = of(world);
    g.applySound(world, false);  // silent from the first sample when the music is off
    if (g.hooked_) return;
    g.hooked_ = true;
    world.addFrameHook({&g, [&world] { of(world).frame(world); }, nullptr});
}

bool GrownUps::timeUp(World& world) const {
    const int minutes = GrownUpSettings::of(world).playMinutes;
    return minutes > 0 && played_ >= minutes * 60.0;
}

void GrownUps::setResting(World& world, bool resting) {
    resting_ = resting;
    if (!resting) played_ = 0;
    applySound(world, true);
}

void GrownUps::frame(World& world) {
    // The child's time counts from when the timer is set or changed, never from before.
    const int minutes = GrownUpSettings::of(world).playMinutes;
    if (minutes != timerMinutes_) played_ = 0, timerMinutes_ = minutes;
    if (minutes > 0 && isStage(world.sceneIndex()) && !resting_) played_ += world.deltaTime();
    applySound(world, true);
}

void GrownUps::applySound(World& world, bool fade) {
    const GrownUpSettings s = GrownUpSettings::of(world);
    const float music = s.music && !resting_ ? 1.0f : 0.0f;
    if (!fade) musicGain_ = effectsGain_ = -1;  // handed over again, whatever was last
    const float effects = s.soundLevel == 2 ? 1.0f : s.soundLevel == 1 ? kSoftEffects : 0.0f;
    if (music != musicGain_)
        world.mixer().setBusGain(SoundBus::Music, music, !fade ? 0 : resting_ ? kNightFade : kChangeFade);
    if (effects != effectsGain_) world.mixer().setBusGain(SoundBus::Effects, effects, fade ? kChangeFade : 0);
    musicGain_ = music;
    effectsGain_ = effects;
}

}  // namespace tb
