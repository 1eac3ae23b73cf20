#pragma once
// What a sound recipe parses into, and the pieces of the signal chain that any voice renderer
// must agree on (glides, envelope shape), so that a second renderer can be checked against ours.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound.h"

namespace tb::synth {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kMinHz = 1;
inline constexpr double kMaxHz = 20000;
inline constexpr double kMaxSeconds = 60;  // of a layer, a note, a clip
// Caps the work a recipe can ask for (layers x repeats x length), so that a typo such as
// "repeat": 500 on a long layer costs an error line instead of a frozen loading screen.
inline constexpr double kMaxRenderedSeconds = 32 * kMaxSeconds;

enum class Wave { Sine, Square, Triangle, Saw, Noise };
enum class Curve { Linear, Exp, Fast, Slow };

// A value that may glide from one end to the other over the layer (pitch, filter corner).
struct Glide {
    double from = 0;
    double to = 0;
    bool set = false;
};

struct Lfo {
    double rate = 0;
    double depth = 0;
};

struct Note {
    double start = 0;        // seconds from the layer's start
    double gate = 0;         // seconds the key is held
    std::vector<double> hz;  // empty for a rest; several for a chord
};

struct Layer {
    Wave wave = Wave::Sine;
    Glide freq;
    Curve curve = Curve::Exp;
    double slideTime = -1;  // < 0: the whole note
    double start = 0;
    double duration = -1;  // < 0: not given
    double attack = 0.005;
    double decay = 0;
    double sustain = 1;
    double release = 0.02;
    double gain = 1;
    Lfo vibrato;  // depth in semitones
    Lfo tremolo;  // depth 0..1
    Glide lowpass;
    Glide highpass;
    std::vector<double> harmonics;  // sine partial amplitudes, 1st = fundamental
    int repeat = 1;
    double every = 0;
    uint32_t seed = 0;
    bool hasNotes = false;
    std::vector<Note> notes;
    double notesLength = 0;
};

struct Recipe {
    double peakDb = -12;
    double duration = -1;
    bool loop = false;
    double crossfade = 0.05;
    std::vector<Layer> layers;
};

// xorshift32: tiny, and the same on every compiler and device, unlike <random>'s
// distributions whose output the standard leaves to the library.
struct XorShift {
    uint32_t s;
    explicit XorShift(uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) * (2.0f / 4294967295.0f) - 1.0f;
    }
};

inline double curveAt(Curve c, double u) {
    switch (c) {
        case Curve::Fast:
            return 1 - (1 - u) * (1 - u) * (1 - u);
        case Curve::Slow:
            return u * u * u;
        default:
            return u;
    }
}

inline double glideAt(const Glide& g, Curve c, double u) {
    if (g.from == g.to) return g.from;
    double k = curveAt(c, u);
    if (c == Curve::Linear) return g.from + (g.to - g.from) * k;
    // Pitch is heard on a log scale, so a glide in equal musical steps sounds even.
    return g.from * std::pow(g.to / g.from, k);
}

// Attack rises in a straight line; decay and release fall on a quadratic, which sounds
// like a struck or plucked thing settling rather than a fader being pulled.
struct Envelope {
    double attack, decay, sustain, release, total;

    Envelope(const Layer& L, double length)
        : attack(L.attack), decay(L.decay), sustain(L.sustain), release(L.release), total(length) {
        if (attack + release > total && attack + release > 0) {
            double s = total / (attack + release);
            attack *= s;
            release *= s;
        }
    }
    double releaseAt() const { return total - release; }
    double held(double t) const {
        if (t < attack) return t / attack;
        double d = t - attack;
        if (d < decay) {
            double u = 1 - d / decay;
            return sustain + (1 - sustain) * u * u;
        }
        return sustain;
    }
    double at(double t) const {
        if (t < releaseAt()) return held(t);
        if (release <= 0) return 0;
        double u = 1 - (t - releaseAt()) / release;
        return held(releaseAt()) * u * u;
    }
};

// Reads a recipe; on a broken one returns false and says what was wrong, with its JSON path.
bool parseRecipe(std::string_view text, Recipe& rec, std::string& error);

// Renders one sounding of a layer (one note, or the whole tone) into out, adding: hz is the
// note's pitch for a layer with notes, total its length in seconds, slide the glide time.
using VoiceRenderer = void (*)(const Layer& L, double hz, double total, double slide, float* out, size_t n,
                               XorShift& rng);

void renderVoice(const Layer& L, double hz, double total, double slide, float* out, size_t n, XorShift& rng);

// A recipe rendered a few voices at a time, so a page without threads can spread one clip
// over frames. synthesize() is start(), step() until done, finish().
class Synthesis {
public:
    explicit Synthesis(VoiceRenderer voice = renderVoice) : voice_(voice) {}
    // Parses the recipe and sizes the clip; on a broken recipe returns false and says why.
    bool start(std::string_view recipeJson, std::string& error);
    size_t clipFrames() const { return clipFrames_; }
    bool loops() const { return rec_.loop; }
    double voiceSeconds() const { return work_; }  // what rendering it costs, roughly
    // Renders voices, at least one, until the deadline has passed; true once all are done.
    bool step(std::chrono::steady_clock::time_point deadline);
    bool finish(std::string_view name, SoundClip& out, std::string& error);

private:
    struct Sounding {
        size_t layer;
        double at, len, hz;
    };
    // Where a sounding's samples go in the buffer, and how many: none past bufFrames_.
    struct Span {
        size_t first = 0, count = 0;
        bool sounds = false;
    };
    Span spanOf(const Sounding& s) const;
    VoiceRenderer voice_;
    Recipe rec_;
    size_t clipFrames_ = 0;
    double work_ = 0;
    // Allocated zeroed by the first step, not by start: a page without threads starts a clip
    // in the frame that first plays it. (A plain array: zeroing through a vector is a loop
    // of constructions where the page is built for size.)
    std::unique_ptr<float[]> buf_;
    size_t bufFrames_ = 0;             // how far a voice may sound: a loop's runs on past its end
    size_t heldFrames_ = 0;            // what buf_ holds: as far as the last voice reaches, the rest silence
    std::vector<Sounding> soundings_;  // in the order a single pass renders them
    std::vector<XorShift> rngs_;       // one per layer, carried from sounding to sounding
    size_t next_ = 0;
};

// synthesize() with another voice renderer.
bool synthesizeWith(VoiceRenderer voice, std::string_view name, std::string_view recipeJson, SoundClip& out,
                    std::string& error);

}  // namespace tb::synth
