#pragma once
// What a grown-up sets for the child in the corner behind the gate: help for hands that cannot
// drag yet, one-switch play for hands that cannot aim, a wider placement window, the music and
// the sound level, and a play timer. Each
// lives in the preferences under its key, so it is remembered across starts and scripts and
// tests can set it; the game reads it again every frame, so every change takes effect at once.
#include <cstdint>

namespace tb {

class Prefs;
class World;

inline constexpr const char* kAssistedPlayKey = "AssistedPlay";    // 0/1
inline constexpr const char* kEasyPlacementKey = "EasyPlacement";  // 0/1
inline constexpr const char* kMusicKey = "Music";                  // 0/1
inline constexpr const char* kSoundLevelKey = "SoundLevel";        // 0 off, 1 soft, 2 full
inline constexpr const char* kPlayMinutesKey = "PlayMinutes";      // 0 (no timer), 10, 20, 30
inline constexpr const char* kOneSwitchKey = "OneSwitch";          // 0/1

struct GrownUpSettings {
    bool assistedPlay = false;
    bool easyPlacement = false;
    bool music = true;
    int soundLevel = 2;
    int playMinutes = 0;
    bool oneSwitch = false;  // a touch anywhere, or any key, makes the child's next step

    // A stored value the corner would never write (a hand-edited file) reads as the default.
    static GrownUpSettings read(const Prefs& prefs);
    static GrownUpSettings of(World& world);
};

// The next choice of a setting with more than two, as the corner steps through them.
int nextSoundLevel(int level);
int nextPlayMinutes(int minutes);

// The session's side of the settings: the mixer's bus gains follow them, and the play timer
// counts the seconds of stage play. One per world, hooked into its frame by `install`.
class GrownUps {
public:
    static GrownUps& of(World& world);
    // Every game world calls this before its first frame; again, it hands the stored sound
    // settings to the mixer at once, without a fade.
    static void install(World& world);

    // Stage play since the timer was set or last changed: game time in scenes 1 to 9 while a
    // timer is set (it stands still while paused or in the background, and while the child
    // rests).
    double played() const { return played_; }
    void setPlayed(double seconds) { played_ = seconds; }
    // The timer is set and its minutes have been played.
    bool timeUp(World& world) const;
    // The house at night: the music fades out, the timer stops. Leaving it starts the timer over.
    void setResting(World& world, bool resting);
    bool resting() const { return resting_; }

private:
    void frame(World& world);
    void applySound(World& world, bool fade);

    bool hooked_ = false;
    double played_ = 0;
    int timerMinutes_ = 0;  // the timer as last read: a change starts the count over
    bool resting_ = false;
    float musicGain_ = -1, effectsGain_ = -1;  // as last handed to the mixer
};

}  // namespace tb
