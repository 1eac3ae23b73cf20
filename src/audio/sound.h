#pragma once
// Sound clips synthesised from small recipes (content/sounds/<name>.json), so that every
// device plays exactly the same samples, and the mixer that devices pull audio from.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "content/content_files.h"

namespace tb {

class Log;
class Mixer;

inline constexpr int kSampleRate = 44100;

struct SoundClip {
    std::string name;
    std::vector<float> samples;  // mono, kSampleRate, peak about -12 dBFS
    // While a page without threads still renders the clip between frames: its length, which
    // sounds as silence until the samples arrive.
    size_t pendingFrames = 0;
    size_t frames() const { return samples.empty() ? pendingFrames : samples.size(); }
    double seconds() const { return static_cast<double>(frames()) / kSampleRate; }
};

// Parses a recipe and renders it. On a broken recipe returns false and says what was wrong.
bool synthesize(std::string_view name, std::string_view recipeJson, SoundClip& out, std::string& error);

// Every recipe in the content starts rendering on worker threads as soon as the bank
// exists, longest first, so a scene's sounds are ready by the time it starts them and
// starting one costs nothing; one asked for sooner is waited for, or rendered on the spot.
// Without threads they are rendered in slices between frames, and get() may hand out a clip
// that is silent until its samples are in.
// Rendered clips are kept for the whole process, keyed by the recipe's content, and, when a
// disk cache is set, on disk too.
class SoundBank {
public:
    // A device that plays nothing needs only each clip's length (sources report playing for
    // as long as their clip lasts): LengthOnly renders no samples at all.
    enum class Samples { Rendered, LengthOnly };
    SoundBank(const ContentFiles& content, Log& log, Samples samples = Samples::Rendered);
    ~SoundBank();
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;
    // Waits for the clip if it is still being rendered. A missing or broken recipe logs one
    // error and gives nullptr, and the game plays on silently.
    const SoundClip* get(std::string_view name);
    // Returns once every recipe found at the start is rendered, lending a hand meanwhile.
    void finishRendering();
    // Before a scene's first frame. Lengths cost little and are all worked out now, so no
    // frame parses a recipe; samples are not waited for: get() waits for the clips it is
    // asked for, so a scene waits only for the sounds it starts, and the workers render the
    // rest meanwhile.
    void readyForScene() {
        if (lengthOnly_) finishRendering();
    }
    // For a device whose sound starts after the game does (the desktop's opens once the first
    // frame shows): a sound asked for while a worker still makes it, unless it is a one-shot
    // short enough to wait for, is handed out at its length with no samples, and its voices
    // in `mixer` wait at their start for them (Mixer::holdVoicesUntilLanded). So the first
    // frame waits for no long sound. landRendered, once a frame, gives such clips their
    // samples as they are made; they are those the bank would otherwise have waited for.
    void playLongSoundsAsTheyLand(Mixer& mixer);
    void landRendered();
    // Where there are no worker threads (the web), renders what is not ready yet for about
    // `seconds` of this thread's time; the page calls it every frame. Elsewhere does nothing.
    void renderAhead(double seconds);

    // Where rendered clips are kept between runs; empty (the default) keeps them in memory only.
    static void setDiskCache(std::string dir);

    struct Slot;

private:
    struct Entry {
        std::shared_ptr<Slot> slot;
        const SoundClip* clip = nullptr;
        bool resolved = false;
    };
    const SoundClip* resolve(std::string_view name, Entry& e);

    const ContentFiles& content_;  // read on this thread only: the workers get the texts
    Log& log_;
    bool lengthOnly_;
    std::map<std::string, Entry, std::less<>> clips_;  // finds by string_view without allocating
    Mixer* landingMixer_ = nullptr;                    // set by playLongSoundsAsTheyLand
    std::vector<std::shared_ptr<Slot>> landing_;       // handed out before their samples were in
    std::vector<std::shared_ptr<Slot>> jobs_;
    std::atomic<size_t> nextJob_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

// The music and everything else are turned up and down apart: a grown-up may silence the
// tune and keep the pops, or the other way round.
enum class SoundBus { Effects, Music };

// Voices keyed by their source; the game thread starts and stops them, the device's audio
// thread renders them. Every call locks, so devices need no locking of their own.
class Mixer {
public:
    Mixer();  // room for every voice up front: starting a sound never allocates
    // Replaces that key's voice.
    void play(uint64_t key, const SoundClip* clip, bool loop, float volume, SoundBus bus = SoundBus::Effects);
    // Adds a voice.
    void playOneShot(uint64_t key, const SoundClip* clip, float volume, SoundBus bus = SoundBus::Effects);
    // The key's looping or played voice, faded out over a few milliseconds (a voice cut in one
    // sample clicks); a voice that play() replaces fades the same way.
    void stop(uint64_t key);
    void stopAll();                                            // at once: for going quiet for good
    static constexpr int kStopFadeFrames = kSampleRate / 200;  // 5 ms
    // Adds nothing when no voice plays. Output is mono float in [-1, 1], soft-limited.
    void render(float* out, int frames);
    // The next `frames` as render would give them, without moving on: a device whose output
    // runs ahead of the game (the web page's) sends them as what comes if nothing changes.
    void preview(float* out, int frames);
    int voiceCount();  // voices playing on, not those fading out
    // A voice whose clip has no samples yet waits at its start for them instead of moving on
    // in silence, so nothing of it is lost; land gives the clip its samples.
    void holdVoicesUntilLanded();
    void land(SoundClip& clip, std::vector<float> samples);
    // Gain of a whole bus (0 silent, 1 as recorded), reached over `fadeSeconds` of output
    // samples, so a change never clicks and the tune can fade out for the night.
    void setBusGain(SoundBus bus, float gain, float fadeSeconds = 0);
    float busGain(SoundBus bus);  // where the fade is now

private:
    struct Bus {
        float gain = 1;
        float target = 1;
        float step = 0;  // per sample, towards target
    };
    struct Voice {
        uint64_t key;
        const SoundClip* clip;
        size_t pos;
        bool loop;
        bool oneShot;
        float volume;
        SoundBus bus;
        int fadeLeft = -1;  // samples to silence once stopped; -1 while it plays on
    };
    void mix(float* out, int frames);  // render, with the lock held
    void fadeOut(Voice& v) {
        if (v.fadeLeft < 0) v.fadeLeft = kStopFadeFrames;
    }

    std::mutex mutex_;
    Bus buses_[2];
    std::vector<Voice> voices_;
    std::vector<Voice> previewed_;  // preview's copy, kept so that previewing never allocates
    float envelope_ = 1;            // limiter gain
    bool holdPending_ = false;
};

}  // namespace tb
