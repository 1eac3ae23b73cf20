#pragma once
// Sound clips synthesised from small recipes (content/sounds/<name>.json), so that every
// device plays exactly the same samples, and the mixer that devices pull audio from.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/content_files.h"

namespace tb {

class Log;

inline constexpr int kSampleRate = 44100;

struct SoundClip {
    std::string name;
    std::vector<float> samples;  // mono, kSampleRate, peak about -12 dBFS
    double seconds() const { return static_cast<double>(samples.size()) / kSampleRate; }
};

// Parses a recipe and renders it. On a broken recipe returns false and says what was wrong.
bool synthesize(std::string_view name, std::string_view recipeJson, SoundClip& out, std::string& error);

class SoundBank {
public:
    SoundBank(const ContentFiles& content, Log& log);
    // Loads and renders on first use; a missing or broken recipe logs one error and gives
    // nullptr, and the game plays on silently.
    const SoundClip* get(std::string_view name);

private:
    const ContentFiles& content_;
    Log& log_;
    std::unordered_map<std::string, std::unique_ptr<SoundClip>> clips_;
};

// Voices keyed by their source; the game thread starts and stops them, the device's audio
// thread renders them. Every call locks, so devices need no locking of their own.
class Mixer {
public:
    void play(uint64_t key, const SoundClip* clip, bool loop, float volume);  // replaces that key's voice
    void playOneShot(uint64_t key, const SoundClip* clip, float volume);     // adds a voice
    void stop(uint64_t key);                                                 // the key's looping or played voice
    void stopAll();
    // Adds nothing when no voice plays. Output is mono float in [-1, 1], soft-limited.
    void render(float* out, int frames);
    int voiceCount();

private:
    struct Voice {
        uint64_t key;
        const SoundClip* clip;
        size_t pos;
        bool loop;
        bool oneShot;
        float volume;
    };
    std::mutex mutex_;
    std::vector<Voice> voices_;
    float envelope_ = 1;  // limiter gain
};

}  // namespace tb
