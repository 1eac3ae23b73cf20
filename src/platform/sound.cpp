/*
 * Turns JSON sound recipes into sample clips, shares the clips across the process and mixes the
 * playing ones into one channel. A recipe is parsed into layers; Synthesis::start() lists their
 * soundings, step() renders them into a buffer, and finish() folds or fades that buffer and scales
 * it into a clip. SoundBank keeps one slot per recipe in a process-wide cache, filled by worker
 * threads or, without threads, in slices between frames. Mixer holds plain pointers to the clips,
 * so a clip must outlive the voices that play it.
 */
#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/sound_recipe.h"

namespace tb {

using namespace synth;

namespace {

using Json = nlohmann::json;

// In seconds; limits a layer's times, the finished clip and the length loadFromDisk() accepts.
constexpr double kMaxSeconds = 60;
constexpr double kMaxLfoHz = 50;
constexpr size_t kMaxLayers = 32;
constexpr size_t kMaxNotes = 4096;
constexpr int kMaxRepeat = 512;
// Caps the work a recipe can ask for (layers x repeats x length), so that a typo such as
// "repeat": 500 on a long layer costs an error line instead of a frozen loading screen.
constexpr double kMaxRenderedSeconds = 32 * kMaxSeconds;
constexpr size_t kMaxRecipeBytes = 1 << 20;

// Collects the first error with the JSON path that caused it; later checks become no-ops
// so the parser can be written as straight-line code.
class Reader {
public:
    // An empty message stands for no error. fail() puts at least a colon into it, so a recorded
    // failure can never look like success.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(const std::string& path, const std::string& what) {
        if (error_.empty()) error_ = path + ": " + what;
    }

    // Returns false both for an absent key and for a bad value, and leaves out at its default in
    // either case. Only ok() tells the two apart, which is why callers may ignore the result and
    // check once at the end.
    bool number(const Json& obj, const char* key, const std::string& path, double lo, double hi, double& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        return numberValue(*it, path + "." + key, lo, hi, out);
    }

    // A number out of range is clamped, not refused: a gain of 25 with limits 0 and 10 becomes 10.
    // Only a wrong type or a value that is not finite is an error.
    bool numberValue(const Json& v, const std::string& path, double lo, double hi, double& out) {
        if (!v.is_number()) {
            fail(path, "expected a number");
            return false;
        }
        double d = v.get<double>();
        if (!std::isfinite(d)) {
            fail(path, "expected a finite number");
            return false;
        }
        out = std::clamp(d, lo, hi);
        return true;
    }

    bool boolean(const Json& obj, const char* key, const std::string& path, bool& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        if (!it->is_boolean()) {
            fail(path + "." + key, "expected true or false");
            return false;
        }
        out = it->get<bool>();
        return true;
    }

    // A number, or [from, to] for a glide; "C5"-style names too where pitches make sense.
    bool glide(const Json& obj, const char* key, const std::string& path, bool allowPitch, Glide& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        std::string p = path + "." + key;
        const char* expected =
            allowPitch ? "expected Hz, a pitch name like \"C5\", or [from, to]" : "expected Hz or [from, to]";
        if (it->is_array()) {
            if (it->size() != 2) {
                fail(p, expected);
                return false;
            }
            if (!hz((*it)[0], p + "[0]", allowPitch, out.from) || !hz((*it)[1], p + "[1]", allowPitch, out.to))
                return false;
        } else if (it->is_number() || (allowPitch && it->is_string())) {
            if (!hz(*it, p, allowPitch, out.from)) return false;
            // A single value is a glide that stays put; renderVoice() recognises it by from == to
            // and skips the work per sample.
            out.to = out.from;
        } else {
            fail(p, expected);
            return false;
        }
        out.set = true;
        return true;
    }

    // Pitch names and plain numbers end up in the same range of Hz. C5 is MIDI 72, which is about
    // 523 Hz before the clamp.
    bool hz(const Json& v, const std::string& path, bool allowPitch, double& out) {
        if (allowPitch && v.is_string()) {
            double midi = 0;
            if (!pitchName(v.get_ref<const std::string&>(), midi)) {
                fail(path, "expected a pitch name like \"C5\", \"F#4\" or \"Bb3\"");
                return false;
            }
            out = std::clamp(midiToHz(midi), kMinHz, kMaxHz);
            return true;
        }
        return numberValue(v, path, kMinHz, kMaxHz, out);
    }

    // maxDepth sets the unit's limit: parseLayer() passes 12 for vibrato, counted in semitones,
    // and 1 for tremolo, a share of the gain. The result is ok(), so it is also false when an
    // earlier field has failed.
    bool lfo(const Json& obj, const char* key, const std::string& path, double maxDepth, Lfo& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        std::string p = path + "." + key;
        if (!it->is_object()) {
            fail(p, "expected {\"rate\": Hz, \"depth\": amount}");
            return false;
        }
        if (!onlyKeys(*it, p, {"rate", "depth"})) return false;
        number(*it, "rate", p, 0, kMaxLfoHz, out.rate);
        number(*it, "depth", p, 0, maxDepth, out.depth);
        return ok();
    }

    // Unknown keys are errors: a misspelt "atack" would otherwise be silently ignored and the
    // sound would be wrong with nothing in the log to say why.
    bool onlyKeys(const Json& obj, const std::string& path, std::initializer_list<const char*> keys) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) {
                fail(path + "." + it.key(), "unknown key");
                return false;
            }
        }
        return true;
    }

    // Equal temperament around MIDI 69 at 440 Hz, doubling every 12 steps: 57 gives 220 Hz.
    static double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

    // "C4" is MIDI 60; sharps with '#', flats with 'b'; octaves -1..9.
    static bool pitchName(const std::string& s, double& midi) {
        if (s.empty()) return false;
        // Semitones above C, listed by letter. Octaves begin at C, so A and B sit at the top of
        // theirs: A4 is (4 + 1) * 12 + 9 = 69.
        static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        char letter = s[0];
        if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'G') return false;
        int semis = base[letter - 'A'];
        size_t i = 1;
        // The first character is already taken as the note, so in "Bb3" this b can only be a flat:
        // 59 - 1 = 58.
        if (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
            semis += s[i] == '#' ? 1 : -1;
            ++i;
        }
        bool negative = false;
        if (i < s.size() && s[i] == '-') {
            negative = true;
            ++i;
        }
        // Exactly one digit must be left. This refuses a name without an octave, an octave of two
        // digits and trailing text, and when i is already at the end the first test stops s[i]
        // from being read.
        if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return false;
        int octave = (s[i] - '0') * (negative ? -1 : 1);
        if (octave > 9) return false;
        midi = (octave + 1) * 12 + semis;
        return true;
    }

private:
    std::string error_;
};

// The position in names is cast straight to Wave, so the list must keep the order of the enum. A
// layer without the key keeps its default wave and counts as success.
bool parseWave(Reader& r, const Json& layer, const std::string& path, Wave& out) {
    auto it = layer.find("wave");
    if (it == layer.end()) return true;
    static const char* names[] = {"sine", "square", "triangle", "saw", "noise"};
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        for (int i = 0; i < 5; ++i) {
            if (s == names[i]) {
                out = static_cast<Wave>(i);
                return true;
            }
        }
    }
    r.fail(path + ".wave", "expected one of sine, square, triangle, saw, noise");
    return false;
}

// Works as parseWave() does, with the names in the order of Curve.
bool parseCurve(Reader& r, const Json& layer, const std::string& path, Curve& out) {
    auto it = layer.find("curve");
    if (it == layer.end()) return true;
    static const char* names[] = {"linear", "exp", "fast", "slow"};
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        for (int i = 0; i < 4; ++i) {
            if (s == names[i]) {
                out = static_cast<Curve>(i);
                return true;
            }
        }
    }
    r.fail(path + ".curve", "expected one of linear, exp, fast, slow");
    return false;
}

// Appends the frequencies of one note or chord to hz. A rest appends nothing, and neither does an
// empty list; parseNotes() takes an empty result as a pause.
bool parsePitch(Reader& r, const Json& v, const std::string& path, std::vector<double>& hz) {
    const char* expected = "expected a pitch name like \"C5\", a MIDI number, \"rest\" or a list of them";
    auto one = [&](const Json& p, const std::string& at) {
        if (p.is_string() && (p.get_ref<const std::string&>() == "rest" || p.get_ref<const std::string&>() == "-"))
            return true;
        double midi = 0;
        if (p.is_number()) {
            double m = p.get<double>();
            if (!std::isfinite(m)) {
                r.fail(at, expected);
                return false;
            }
            // Numbers may have a fraction, for pitches between the keys: 60.5 is a quarter tone
            // above C4.
            midi = std::clamp(m, 0.0, 127.0);
        } else if (!p.is_string() || !Reader::pitchName(p.get_ref<const std::string&>(), midi)) {
            r.fail(at, expected);
            return false;
        }
        hz.push_back(std::clamp(Reader::midiToHz(midi), kMinHz, kMaxHz));
        return true;
    };
    if (v.is_array()) {
        if (v.size() > 8) {
            r.fail(path, "a chord has at most 8 pitches");
            return false;
        }
        for (size_t i = 0; i < v.size(); ++i)
            if (!one(v[i], path + "[" + std::to_string(i) + "]")) return false;
        return true;
    }
    return one(v, path);
}

// Lays the notes end to end and turns beats into seconds. At tempo 120 a beat is 0.5 s, so after a
// first note of 1 beat the second starts at 0.5 s; if that one lasts 2 beats, it takes 1 s and
// with legato 0.9 its gate is 0.9 s.
bool parseNotes(Reader& r, const Json& layer, const std::string& path, Layer& out) {
    auto it = layer.find("notes");
    if (it == layer.end()) return true;
    std::string p = path + ".notes";
    if (!it->is_array() || it->empty()) {
        r.fail(p, "expected a list of [pitch, beats] pairs");
        return false;
    }
    if (it->size() > kMaxNotes) {
        r.fail(p, "at most " + std::to_string(kMaxNotes) + " notes");
        return false;
    }
    double tempo = 120;
    double legato = 0.9;
    r.number(layer, "tempo", path, 20, 400, tempo);
    r.number(layer, "legato", path, 0.05, 1, legato);
    if (!r.ok()) return false;
    const double beat = 60.0 / tempo;
    double t = 0;
    for (size_t i = 0; i < it->size(); ++i) {
        const Json& n = (*it)[i];
        std::string np = p + "[" + std::to_string(i) + "]";
        if (!n.is_array() || n.size() != 2) {
            r.fail(np, "expected [pitch, beats]");
            return false;
        }
        Note note;
        double beats = 0;
        if (!parsePitch(r, n[0], np + "[0]", note.hz)) return false;
        if (!r.numberValue(n[1], np + "[1]", 0, 64, beats)) return false;
        note.start = t;
        note.gate = beats * beat * legato;
        // The clock stops at kMaxSeconds, which bounds both the start times and notesLength for a
        // very long list.
        t = std::min(t + beats * beat, kMaxSeconds);
        // Rests and notes of no length make no sound, but they have already moved the clock.
        if (!note.hz.empty() && note.gate > 0) out.notes.push_back(std::move(note));
    }
    // Set even when every entry was a rest, so such a layer is still treated as a tune and not
    // asked for a freq.
    out.hasNotes = true;
    out.notesLength = t;
    return true;
}

// Reads the fields in one run and checks r.ok() once, relying on the first error to stick. The
// rules that tie fields together come after that check, when each value is known to be usable.
bool parseLayer(Reader& r, const Json& j, const std::string& path, Layer& L) {
    if (!j.is_object()) {
        r.fail(path, "expected an object describing one layer");
        return false;
    }
    if (!r.onlyKeys(j, path,
                    {"wave",    "freq",    "curve", "slide_time", "start",   "duration", "attack",   "decay",
                     "sustain", "release", "gain",  "vibrato",    "tremolo", "lowpass",  "highpass", "harmonics",
                     "repeat",  "every",   "seed",  "notes",      "tempo",   "legato",   "comment"}))
        return false;
    parseWave(r, j, path, L.wave);
    r.glide(j, "freq", path, true, L.freq);
    parseCurve(r, j, path, L.curve);
    r.number(j, "slide_time", path, 0.001, kMaxSeconds, L.slideTime);
    r.number(j, "start", path, 0, kMaxSeconds, L.start);
    r.number(j, "duration", path, 0.001, kMaxSeconds, L.duration);
    r.number(j, "attack", path, 0, kMaxSeconds, L.attack);
    r.number(j, "decay", path, 0, kMaxSeconds, L.decay);
    r.number(j, "sustain", path, 0, 1, L.sustain);
    r.number(j, "release", path, 0, kMaxSeconds, L.release);
    r.number(j, "gain", path, 0, 10, L.gain);
    r.lfo(j, "vibrato", path, 12, L.vibrato);
    r.lfo(j, "tremolo", path, 1, L.tremolo);
    r.glide(j, "lowpass", path, false, L.lowpass);
    r.glide(j, "highpass", path, false, L.highpass);
    double repeat = 1;
    // The cast drops a fraction, so 2.9 plays twice. The range check has already kept the value
    // within an int.
    if (r.number(j, "repeat", path, 1, kMaxRepeat, repeat)) L.repeat = static_cast<int>(repeat);
    r.number(j, "every", path, 0, kMaxSeconds, L.every);
    double seed = 0;
    // The upper limit is the largest uint32_t, so the cast cannot overflow. A seed of 0 counts as
    // none, and parseRecipe() then picks one.
    if (r.number(j, "seed", path, 0, 4294967295.0, seed)) L.seed = static_cast<uint32_t>(seed);
    if (auto h = j.find("harmonics"); h != j.end()) {
        if (!h->is_array() || h->empty() || h->size() > 16) {
            r.fail(path + ".harmonics", "expected a list of 1 to 16 partial amplitudes");
        } else {
            for (size_t i = 0; i < h->size() && r.ok(); ++i) {
                double a = 0;
                if (r.numberValue((*h)[i], path + ".harmonics[" + std::to_string(i) + "]", -10, 10, a))
                    L.harmonics.push_back(a);
            }
        }
    }
    if (!r.ok()) return false;
    // renderVoice() reads harmonics only for a sine; on another wave they would be dropped without
    // a word.
    if (!L.harmonics.empty() && L.wave != Wave::Sine) {
        r.fail(path + ".harmonics", "only a sine layer can have harmonics");
        return false;
    }
    if (!parseNotes(r, j, path, L)) return false;
    if (L.hasNotes && L.freq.set) {
        r.fail(path + ".freq", "a layer with notes takes its pitches from them; remove freq");
        return false;
    }
    if (!L.hasNotes && j.contains("tempo")) {
        r.fail(path + ".tempo", "only a layer with notes has a tempo");
        return false;
    }
    // Noise is the one wave that can sound without a frequency; the others need a phase step.
    if (!L.hasNotes && L.wave != Wave::Noise && !L.freq.set) {
        r.fail(path + ".freq",
               "expected a frequency for a " + std::string(L.wave == Wave::Sine ? "sine" : "tonal") + " layer");
        return false;
    }
    // With no time between them the repeats would all start together and only add up to a louder
    // layer.
    if (L.repeat > 1 && L.every <= 0) {
        r.fail(path + ".every", "a repeated layer needs the seconds between repeats");
        return false;
    }
    return true;
}

// Fills rec as it reads, so after a failure rec may hold some of the layers and must not be
// rendered. Errors of shape are written to error directly, errors in values come through the
// Reader with their path.
bool parseRecipe(std::string_view text, Recipe& rec, std::string& error) {
    if (text.size() > kMaxRecipeBytes) {
        error = "recipe is larger than 1 MB";
        return false;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value.
    Json j = Json::parse(text.data(), text.data() + text.size(), nullptr, false);
    if (j.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    Reader r;
    if (!j.is_object()) {
        error = "recipe: expected a JSON object with \"layers\"";
        return false;
    }
    const std::string root = "recipe";
    if (!r.onlyKeys(j, root, {"peak_db", "duration", "loop", "crossfade", "layers", "comment"})) {
        error = r.error();
        return false;
    }
    r.number(j, "peak_db", root, -60, 0, rec.peakDb);
    r.number(j, "duration", root, 0.001, kMaxSeconds, rec.duration);
    r.boolean(j, "loop", root, rec.loop);
    r.number(j, "crossfade", root, 0, 2, rec.crossfade);
    if (auto c = j.find("comment"); c != j.end() && !c->is_string()) r.fail("recipe.comment", "expected a string");
    if (!r.ok()) {
        error = r.error();
        return false;
    }
    auto layers = j.find("layers");
    if (layers == j.end() || !layers->is_array() || layers->empty()) {
        error = "layers: expected a non-empty list of layers";
        return false;
    }
    if (layers->size() > kMaxLayers) {
        error = "layers: at most " + std::to_string(kMaxLayers) + " layers";
        return false;
    }
    // A duration that was read is at least 0.001, so a negative one means the recipe gave none. A
    // loop needs it because the wrap point cannot be guessed from where the layers end.
    if (rec.loop && rec.duration < 0) {
        error = "duration: a looping recipe needs its length in seconds";
        return false;
    }
    for (size_t i = 0; i < layers->size(); ++i) {
        Layer L;
        if (!parseLayer(r, (*layers)[i], "layers[" + std::to_string(i) + "]", L)) {
            error = r.error();
            return false;
        }
        // A layer without a seed gets one from its position: layers differ from each other in
        // their noise, yet the same recipe renders the same samples each time.
        L.seed = L.seed ? L.seed : 0x2545f491u + static_cast<uint32_t>(i) * 0x9e3779b9u;
        rec.layers.push_back(std::move(L));
    }
    return true;
}

// A sine table with linear interpolation: within 3e-7 of sin(), at a fraction of its cost.
constexpr int kSineBits = 12;
// The upper 12 bits of a phase pick the table entry, the other 20 the place between two entries.
constexpr uint32_t kSineFracBits = 32 - kSineBits;

// One cycle in 4096 steps plus a closing entry, so that sineOf() can read entry i + 1 at the very
// end of a cycle without wrapping.
struct SineTable {
    float v[(1 << kSineBits) + 1];
    SineTable() {
        for (int i = 0; i <= (1 << kSineBits); ++i) v[i] = static_cast<float>(std::sin(2 * kPi * i / (1 << kSineBits)));
    }
};

// Built on the first call. A local static is initialised only once, even when several render
// threads arrive together.
const SineTable& sineTable() {
    static const SineTable table;
    return table;
}

// Phases are 32-bit fractions of a cycle: they wrap by themselves, never drift, and a
// harmonic's phase is just a multiple.
inline float sineOf(const float* table, uint32_t phase) {
    // A quarter cycle, 0x40000000, gives entry 1024 with no fraction: the peak of the sine.
    const uint32_t i = phase >> kSineFracBits;
    const float f = static_cast<float>(phase & ((1u << kSineFracBits) - 1)) * (1.0f / (1u << kSineFracBits));
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Scales cycles per sample to 2^32 and rounds: 0.25 becomes 0x40000000. Going through 64 bits lets
// a step of a whole cycle wrap where a direct cast from double would be undefined. cycles must not
// be negative.
inline uint32_t phaseStep(double cycles) {
    return static_cast<uint32_t>(static_cast<uint64_t>(cycles * 4294967296.0 + 0.5));
}

// Softens the jump at a cycle's wrap, which would otherwise alias. t is the phase from 0 to 1 and
// dt its step per sample. The result is a correction for the samples next to the wrap, near -1
// just after it and near +1 just before it, and 0 everywhere else.
inline float polyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// The factor a in y += a * (x - y). It stays between 0 and 1 for any corner from 0 Hz up, so the
// filter cannot overshoot or run away.
inline double onePoleCoefficient(double hz) { return 1 - std::exp(-2 * kPi * hz / kSampleRate); }

// The first sample at or after the moment t.
size_t sampleAt(double t, size_t n) {
    // Written as a negation so that NaN also lands on sample 0.
    if (!(t > 0)) return 0;
    const double dt = 1.0 / kSampleRate;
    // The product can round to the wrong side of a sample, so the two loops below settle j with
    // the same j * dt that the envelope is later evaluated at.
    double guess = std::ceil(t * kSampleRate);
    // Compared as doubles, before a huge value could reach the cast.
    if (guess >= static_cast<double>(n)) return n;
    size_t j = static_cast<size_t>(guess);
    while (j > 0 && static_cast<double>(j - 1) * dt >= t) --j;
    while (j < n && static_cast<double>(j) * dt < t) ++j;
    return j;
}

// The longest stretch, in samples, that gain, filter corners and vibrato may run in a straight
// line.
constexpr size_t kBlock = 16;

}  // namespace

namespace synth {

// The envelope and filter corners move slowly, so they are worked out at the ends of
// short blocks and run in straight lines between; blocks break where the envelope changes
// shape, and are shorter on a quick curve, so the result stays within a hair of working out
// every sample. Pitch is exact per sample whenever it moves: its errors would add up.
void renderVoice(const Layer& L, double hz0, double total, double slide, float* out, size_t n, XorShift& rng) {
    const float* sine = sineTable().v;
    const Envelope env(L, total);
    const double dt = 1.0 / kSampleRate;
    // Where the envelope changes shape; the quadratic parts get short blocks.
    struct Segment {
        // One past the segment's last sample; each segment starts where the one before it ended.
        size_t end;
        size_t block;
    };
    // A 32nd of the curve's length, held between 1 and 16 samples: a decay of 256 samples runs in
    // blocks of 8.
    auto quadBlock = [](double seconds) {
        return std::clamp<size_t>(static_cast<size_t>(seconds * kSampleRate / 32), 1, kBlock);
    };
    const double releaseAt = env.releaseAt();
    // Attack, decay, sustain and release. Capping the first two at releaseAt lets a short sounding
    // break off into its release early; a segment left empty that way is passed over by the while
    // loop below.
    const Segment segments[] = {
        {sampleAt(std::min(env.attack, releaseAt), n), kBlock},
        {sampleAt(std::min(env.attack + env.decay, releaseAt), n), env.decay > 0 ? quadBlock(env.decay) : kBlock},
        {sampleAt(releaseAt, n), kBlock},
        {n, quadBlock(env.release)},
    };

    // A note brings its own pitch in hz0, so a layer with notes never glides.
    const bool glides = !L.hasNotes && L.freq.from != L.freq.to;
    const bool vibrato = L.vibrato.depth > 0;
    const bool heldNoise = L.wave == Wave::Noise && L.freq.set;
    const bool lowGlides = L.lowpass.set && L.lowpass.from != L.lowpass.to;
    const bool highGlides = L.highpass.set && L.highpass.from != L.highpass.to;
    const uint32_t vibratoStep = phaseStep(L.vibrato.rate * dt);
    // The depth is in semitones and exp2() counts octaves, hence the 12. A depth of 12 would swing
    // between half and double the pitch.
    const float vibratoDepth = static_cast<float>(L.vibrato.depth / 12.0);
    // Short enough blocks that the line through the vibrato strays from it by under a
    // millionth of the pitch: pitch errors add up over a note.
    size_t vibratoBlock = kBlock;
    if (vibrato && L.vibrato.rate > 0) {
        // A chord strays from its arc by about curvature * h * h / 8, with h in radians of the
        // vibrato. Setting that to 1e-6 and solving for h gives the square root below;
        // samplesPerRadian turns it into samples.
        const double bendCurvature = L.vibrato.depth * std::log(2.0) / 12 / 8;
        const double samplesPerRadian = kSampleRate / (2 * kPi * L.vibrato.rate);
        vibratoBlock =
            std::clamp<size_t>(static_cast<size_t>(samplesPerRadian * std::sqrt(1e-6 / bendCurvature)), 1, kBlock);
    }
    const bool tremolo = L.tremolo.depth > 0;
    const uint32_t tremoloStep = phaseStep(L.tremolo.rate * dt);
    // Halved because 1 minus a sine runs from 0 to 2; the gain then swings between 1 and 1 -
    // depth.
    const float tremoloDepth = static_cast<float>(L.tremolo.depth * 0.5);

    // Progress through the glide, from 0 to 1, and held at 1 once the slide time is over. Without
    // a slide time the end value holds from the start.
    auto uAt = [&](double t) { return slide > 0 ? std::min(t / slide, 1.0) : 1.0; };
    auto baseHz = [&](double u) { return L.hasNotes ? hz0 : glideAt(L.freq, L.curve, u); };
    auto ampAt = [&](size_t i) { return static_cast<float>(L.gain * env.at(static_cast<double>(i) * dt)); };
    // Filter corners follow the same slide time and curve as the pitch, so a sweep and a glide in
    // one layer arrive together.
    auto cornerAt = [&](const Glide& g, size_t i) {
        return static_cast<float>(onePoleCoefficient(glideAt(g, L.curve, uAt(static_cast<double>(i) * dt))));
    };

    uint32_t phase = 0, vibratoPhase = 0, tremoloPhase = 0;
    // Starts full, so held noise draws a value on its first sample instead of opening with
    // silence.
    double holdPhase = 1;
    float held = 0, low = 0, high = 0;
    const float lowFixed = L.lowpass.set ? cornerAt(L.lowpass, 0) : 0;
    const float highFixed = L.highpass.set ? cornerAt(L.highpass, 0) : 0;
    size_t i = 0;
    for (const Segment& seg : segments) {
        while (i < seg.end) {
            // From the block's first sample to its last, both inside the segment: a line
            // through a corner of the envelope would cut it.
            const size_t end = std::min(seg.end, i + std::min(seg.block, vibratoBlock));
            const size_t last = end - 1;
            // At least 1, so that a block of a single sample does not divide by zero; its slopes
            // come out as 0.
            const float steps = static_cast<float>(std::max<size_t>(last - i, 1));
            float amp = ampAt(i);
            const float ampStep = (ampAt(last) - amp) / steps;
            float lowA = lowGlides ? cornerAt(L.lowpass, i) : lowFixed;
            const float lowStep = lowGlides ? (cornerAt(L.lowpass, last) - lowA) / steps : 0;
            float highA = highGlides ? cornerAt(L.highpass, i) : highFixed;
            const float highStep = highGlides ? (cornerAt(L.highpass, last) - highA) / steps : 0;
            // Past the end of a glide the pitch holds, and so does the step. Vibrato is slow
            // and small enough to run in a line through the block.
            const bool glideMoves = glides && uAt(static_cast<double>(i) * dt) < 1;
            const double fixedHz = baseHz(uAt(static_cast<double>(i) * dt));
            double bend = 1, bendStep = 0;
            if (vibrato) {
                bend = std::exp2(vibratoDepth * sineOf(sine, vibratoPhase));
                const double bendLast = std::exp2(
                    vibratoDepth * sineOf(sine, vibratoPhase + vibratoStep * static_cast<uint32_t>(last - i)));
                bendStep = (bendLast - bend) / steps;
                // Advances by the whole block, to the first sample of the next one, whereas
                // bendLast looked only as far as this block's last sample.
                vibratoPhase += vibratoStep * static_cast<uint32_t>(end - i);
            }
            double hz = std::clamp(fixedHz * bend, kMinHz, kMaxHz);
            double step = hz * dt;
            uint32_t step32 = phaseStep(step);
            for (size_t k = i; k < end; ++k) {
                // A steady pitch keeps the step worked out for the block; only a moving one pays
                // for a new step on each sample.
                if (glideMoves || vibrato) {
                    hz = glideMoves ? baseHz(uAt(static_cast<double>(k) * dt)) : fixedHz;
                    hz = std::clamp(hz * bend, kMinHz, kMaxHz);
                    bend += bendStep;
                    step = hz * dt;
                    step32 = phaseStep(step);
                }
                float x = 0;
                switch (L.wave) {
                    case Wave::Sine:
                        if (L.harmonics.empty()) {
                            x = sineOf(sine, phase);
                        } else {
                            // Entry h is partial h + 1. Those at or above half the sample rate are
                            // left out, since they would fold back as wrong pitches; the test uses
                            // the current hz, so a rising glide sheds partials as it goes.
                            for (size_t h = 0; h < L.harmonics.size(); ++h)
                                if ((h + 1) * hz < kSampleRate / 2)
                                    x += static_cast<float>(L.harmonics[h]) *
                                         sineOf(sine, phase * static_cast<uint32_t>(h + 1));
                        }
                        break;
                    case Wave::Square: {
                        const float p = static_cast<float>(phase) * (1.0f / 4294967296.0f);
                        // Moving the phase by half a cycle puts the falling edge at the wrap,
                        // where the same polyBlep() can soften it. It is subtracted because this
                        // edge goes down.
                        const float p2 = static_cast<float>(phase + 0x80000000u) * (1.0f / 4294967296.0f);
                        const float s = static_cast<float>(step);
                        x = (phase < 0x80000000u ? 1.0f : -1.0f) + polyBlep(p, s) - polyBlep(p2, s);
                        break;
                    }
                    case Wave::Triangle: {
                        const float p = static_cast<float>(phase) * (1.0f / 4294967296.0f);
                        // Runs from -1 at the wrap to +1 in mid-cycle and back. It has no jump, so
                        // it needs no polyBlep().
                        x = 1 - 4 * std::abs(p - 0.5f);
                        break;
                    }
                    case Wave::Saw: {
                        const float p = static_cast<float>(phase) * (1.0f / 4294967296.0f);
                        // The ramp drops from +1 to -1 at the wrap, a falling edge, so the
                        // correction is subtracted.
                        x = 2 * p - 1 - polyBlep(p, static_cast<float>(step));
                        break;
                    }
                    case Wave::Noise:
                        // With a freq, noise is held for 1/freq s: a coarse crackle for gravel and rattles.
                        if (!heldNoise) {
                            x = rng.next();
                        } else {
                            holdPhase += step;
                            if (holdPhase >= 1) {
                                // Drops whole cycles but keeps the remainder, so new values come
                                // at freq on average even when a cycle is not a whole number of
                                // samples.
                                holdPhase -= std::floor(holdPhase);
                                held = rng.next();
                            }
                            x = held;
                        }
                        break;
                }
                phase += step32;
                if (L.lowpass.set) {
                    low += lowA * (x - low);
                    x = low;
                    lowA += lowStep;
                }
                if (L.highpass.set) {
                    high += highA * (x - high);
                    // What the slow follower has not caught up with is the high part. It works on
                    // the sample after the low-pass, so with both set only the band between the
                    // corners is left.
                    x -= high;
                    highA += highStep;
                }
                float gain = amp;
                if (tremolo) {
                    // The offset of a quarter cycle turns the sine into a cosine, so tremolo
                    // begins at full gain.
                    gain *= 1 - tremoloDepth * (1 - sineOf(sine, tremoloPhase + 0x40000000u));
                    tremoloPhase += tremoloStep;
                }
                // Added, not stored: layers, repeats and chord pitches overlap in one buffer.
                out[k] += x * gain;
                amp += ampStep;
            }
            i = end;
        }
    }
}

}  // namespace synth

namespace {

// A release runs on after its gate, so a tune may outlast its beats. With notesLength 1 and a last
// note at 0.5 s, gate 0.45 s and release 0.2 s, the layer lasts 1.15 s.
double layerLength(const Layer& L) {
    if (!L.hasNotes) return L.duration;
    double end = L.notesLength;
    for (const Note& n : L.notes) end = std::max(end, n.start + n.gate + L.release);
    return end;
}

}  // namespace

namespace synth {

// Parses the recipe, settles the lengths, refuses too much work and lists the soundings. It
// renders nothing, so the clip's length is known before step() has made a sample. Call it once per
// object and before the other two, as it appends to the lists they use.
bool Synthesis::start(std::string_view recipeJson, std::string& error) {
    if (!parseRecipe(recipeJson, rec_, error)) return false;

    const double tail = rec_.loop ? rec_.crossfade : 0;
    double end = 0;
    for (size_t i = 0; i < rec_.layers.size(); ++i) {
        Layer& L = rec_.layers[i];
        if (!L.hasNotes && L.duration < 0) {
            if (rec_.duration < 0) {
                error = "layers[" + std::to_string(i) + "].duration: expected seconds (or give the recipe a duration)";
                return false;
            }
            // A looping layer runs on past the end so the wrap can blend into the start.
            L.duration = std::max(rec_.duration + tail - L.start, 0.001);
        }
        double len = std::min(layerLength(L), kMaxSeconds);
        // The end of the last repeat: start 0.5, three repeats 0.2 s apart and a length of 1 s
        // give 0.5 + 0.4 + 1 = 1.9 s.
        end = std::max(end, L.start + (L.repeat - 1) * L.every + len);
        double voiceSeconds = len;
        if (L.hasNotes) {
            voiceSeconds = 0;
            for (const Note& n : L.notes) voiceSeconds += (n.gate + L.release) * n.hz.size();
        }
        // Counted in seconds of one oscillator. Each pitch of a chord is a voice of its own and
        // each harmonic another sine: 2 s repeated 4 times with 3 harmonics counts as 2 * 4 * (3 +
        // 1) = 32.
        work_ += voiceSeconds * L.repeat * (L.harmonics.size() + 1);
    }
    if (work_ > kMaxRenderedSeconds) {
        error = "recipe asks for too much rendering (layers x repeats x seconds)";
        return false;
    }
    // A duration given by the recipe wins over where the layers end, so it can cut them short or
    // leave quiet after them.
    const double clipSeconds = std::min(rec_.duration > 0 ? rec_.duration : end, kMaxSeconds);
    clipFrames_ = std::max<size_t>(1, static_cast<size_t>(std::lround(clipSeconds * kSampleRate)));
    // Loops render past the end and fold it back in; one-shots are simply cut.
    bufFrames_ = rec_.loop ? clipFrames_ * 2 : clipFrames_;

    for (size_t li = 0; li < rec_.layers.size(); ++li) {
        const Layer& L = rec_.layers[li];
        // One generator per layer, shared by its repeats and notes so that their noise differs.
        // The samples therefore depend on the soundings being rendered in list order.
        rngs_.emplace_back(L.seed);
        for (int k = 0; k < L.repeat; ++k) {
            double at = L.start + k * L.every;
            if (!L.hasNotes) {
                // The 0 for hz goes unused in renderVoice(), which takes the pitch of a layer
                // without notes from its freq.
                soundings_.push_back({li, at, L.duration, 0});
                continue;
            }
            for (const Note& note : L.notes)
                for (double hz : note.hz) soundings_.push_back({li, at + note.start, note.gate + L.release, hz});
        }
    }
    return true;
}

// Renders whole soundings until the deadline has passed and returns true when none are left. The
// clock is read after each one, so a long sounding can overrun the deadline, but a call always
// makes progress. next_ keeps the place between calls.
bool Synthesis::step(std::chrono::steady_clock::time_point deadline) {
    const size_t bufFrames = bufFrames_;
    // The trailing parentheses zero the buffer, which the voices add into.
    if (!buf_) buf_.reset(new float[bufFrames]());
    while (next_ < soundings_.size()) {
        const Sounding& s = soundings_[next_++];
        // A sounding that starts past the buffer would not be heard, and bufFrames - s0 below
        // would wrap around for it.
        if (s.at >= static_cast<double>(bufFrames) / kSampleRate) continue;
        const Layer& L = rec_.layers[s.layer];
        size_t s0 = static_cast<size_t>(std::lround(s.at * kSampleRate));
        size_t n = std::min(static_cast<size_t>(std::lround(s.len * kSampleRate)), bufFrames - s0);
        // Without a slide time of its own a glide takes the whole sounding.
        double slide = L.slideTime > 0 ? L.slideTime : s.len;
        voice_(L, s.hz, s.len, slide, buf_.get() + s0, n, rngs_[s.layer]);
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return next_ >= soundings_.size();
}

// Folds a loop's tail into its start, or fades the end of a one-shot, then scales to the asked
// peak and copies the result out. It gives up the buffer on success, so it is meant to be called
// once, after step() has returned true.
bool Synthesis::finish(std::string_view name, SoundClip& out, std::string& error) {
    if (!buf_) buf_.reset(new float[bufFrames_]());  // finished without a step: nothing to sound
    float* const buf = buf_.get();
    const size_t clipFrames = clipFrames_;
    if (rec_.loop) {
        size_t fade = std::min(static_cast<size_t>(rec_.crossfade * kSampleRate), clipFrames);
        for (size_t i = 0; i < clipFrames; ++i) {
            // The second half of a loop's buffer holds what sounds past the end. At i = 0 the clip
            // is all tail and over the fade it turns into the start, so the jump from the last
            // sample back to the first continues what was being played.
            float tailSample = buf[clipFrames + i];
            if (i < fade) {
                float w = static_cast<float>(i) / static_cast<float>(fade);
                buf[i] = buf[i] * w + tailSample * (1 - w);
            } else {
                buf[i] += tailSample;
            }
        }
    } else {
        // A few milliseconds of fade so a cut-off layer never ends on a click.
        size_t fade = std::min<size_t>(clipFrames, kSampleRate / 200);
        // Counts back from the end: i = 0 is the last sample and becomes 0.
        for (size_t i = 0; i < fade; ++i) buf[clipFrames - 1 - i] *= static_cast<float>(i) / fade;
    }

    float peak = 0;
    for (size_t i = 0; i < clipFrames; ++i) peak = std::max(peak, std::abs(buf[i]));
    // Silence has no peak to scale from; the division below would give infinity or NaN.
    if (!(peak > 1e-9f)) {
        error = "recipe renders silence";
        return false;
    }
    // Decibels to a factor, over the present peak: -6 dB asks for about 0.501, so a peak of 2 is
    // scaled by about 0.25.
    const float scale = static_cast<float>(std::pow(10.0, rec_.peakDb / 20.0)) / peak;
    for (size_t i = 0; i < clipFrames; ++i) buf[i] *= scale;

    out.name = std::string(name);
    out.samples.assign(buf, buf + clipFrames);
    buf_.reset();
    return true;
}

// Runs a synthesis in one go: with the latest possible deadline, step() does not stop between
// soundings. voice makes the samples, while parsing, layout and finishing stay the same for any
// renderer.
bool synthesizeWith(VoiceRenderer voice, std::string_view name, std::string_view recipeJson, SoundClip& out,
                    std::string& error) {
    Synthesis job(voice);
    if (!job.start(recipeJson, error)) return false;
    while (!job.step(std::chrono::steady_clock::time_point::max())) {
    }
    return job.finish(name, out, error);
}

}  // namespace synth

bool synthesize(std::string_view name, std::string_view recipeJson, SoundClip& out, std::string& error) {
    return synthesizeWith(renderVoice, name, recipeJson, out, error);
}

// ---------------------------------------------------------------------------------------

namespace {

// Bump when the renderer changes what it makes: clips on disk from an older one are ignored.
constexpr std::string_view kRendererVersion = "voice-2";

// The key of a clip in memory and in its file name on disk. Mixing in the version makes files from
// an older renderer miss. The 0xff after each part marks its end, so "ab" with "c" and "a" with
// "bc" are hashed as different input.
uint64_t recipeKey(std::string_view name, std::string_view text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    auto mix = [&](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    mix(kRendererVersion);
    mix(name);
    mix(text);
    return h;
}

// Guards the cache map and the disk folder, but not what is inside a slot, which has a mutex of
// its own.
std::mutex gCacheMutex;
// Nothing erases entries, so a slot and its clip stay for the life of the process and a second
// bank finds them ready.
std::unordered_map<uint64_t, std::shared_ptr<SoundBank::Slot>> gCache;
std::string gDiskDir;

// An empty result means no disk cache is set; run() then neither loads nor saves.
std::string diskPath(uint64_t key) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    std::lock_guard<std::mutex> lock(gCacheMutex);
    return gDiskDir.empty() ? std::string() : gDiskDir + "/sound-" + hex + ".f32";
}

constexpr uint32_t kDiskMagic = 0x31534254;  // "TBS1"

// The file is the magic, the sample count and the raw floats in the machine's own byte order. On
// false the caller renders the clip again.
bool loadFromDisk(const std::string& path, std::vector<float>& out) {
    std::ifstream in(path, std::ios::binary);
    uint32_t header[2] = {};
    if (!in || !in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != kDiskMagic) return false;
    // Checked before the resize, so a damaged count cannot ask for an enormous block.
    if (header[1] == 0 || header[1] > kMaxSeconds * kSampleRate) return false;
    out.resize(header[1]);
    if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)))) {
        // A file that breaks off must not leave half a clip in the vector that the renderer fills
        // next.
        out.clear();
        return false;
    }
    return true;
}

// Written under another name and renamed, so a second process never reads half a clip.
void saveToDisk(const std::string& path, const std::vector<float>& samples) {
    // The vector's address sets apart the temporary files of threads that save at the same time.
    const std::string tmp = path + ".tmp" + std::to_string(reinterpret_cast<uintptr_t>(&samples));
    {
        // The braces close the stream before the file is renamed.
        std::ofstream out(tmp, std::ios::binary);
        const uint32_t header[2] = {kDiskMagic, static_cast<uint32_t>(samples.size())};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float)));
        // Failing to save only means rendering again in a later run; the clip in memory is not
        // affected.
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) std::remove(tmp.c_str());
}

// Web pages built without threads render a slice at a time between frames instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kRenderAhead = false;
#else
constexpr bool kRenderAhead = true;
#endif
// A one-shot this cheap is rendered when it is first played rather than sounding late.
constexpr double kShortVoiceSeconds = 1.0;

}  // namespace

// One recipe's clip and the state of its making, shared by the banks that name it. With threads,
// taken decides who renders, mutex covers the hand-over of clip, error and ready, and done wakes
// those who wait. Without threads, job carries the unfinished synthesis from frame to frame and
// the locking is not used.
struct SoundBank::Slot {
    uint64_t key = 0;
    std::string name, text, readError;
    // Set by whoever is going to call run() and never cleared, so the work is done once.
    std::atomic<bool> taken{false};
    std::mutex mutex;
    std::condition_variable done;
    // Also true after a failure; error is then not empty.
    bool ready = false;
    std::unique_ptr<SoundClip> clip;
    std::string error;

    // Renders (or loads) the clip once; whoever takes the slot first does the work.
    void run() {
        auto made = std::make_unique<SoundClip>();
        // A recipe that could not be read carries its reason in from the start, and rendering is
        // skipped.
        std::string why = readError;
        if (why.empty()) {
            const std::string path = diskPath(key);
            if (!path.empty() && loadFromDisk(path, made->samples)) {
                // The file holds samples only, so the name is filled in here.
                made->name = name;
            } else if (synthesize(name, text, *made, why) && !path.empty()) {
                saveToDisk(path, made->samples);
            }
        }
        // Taken only now, after the slow work, so it is held just for the hand-over.
        std::lock_guard<std::mutex> lock(mutex);
        if (why.empty()) clip = std::move(made);
        error = std::move(why);
        ready = true;
        done.notify_all();
    }

    // Without threads: parses the recipe and makes the clip, silent and at its full length
    // (no samples yet), so a voice can sound it from the start while the samples are rendered.
    std::unique_ptr<synth::Synthesis> job;
    // False without a job, so begin() has to come first.
    bool isShortOneShot() const { return job && !job->loops() && job->voiceSeconds() <= kShortVoiceSeconds; }
    void begin() {
        // A second call changes nothing, nor does one after the clip is done or has failed.
        if (ready || job) return;
        job = std::make_unique<synth::Synthesis>();
        error = readError;
        if (error.empty() && job->start(text, error)) {
            clip = std::make_unique<SoundClip>();
            clip->name = name;
            clip->pendingFrames = job->clipFrames();
            return;
        }
        // A bad recipe ends here: no job, ready set and the reason in error.
        job.reset();
        ready = true;
    }
    // Renders until the deadline has passed; true once the clip is ready (or failed).
    bool advance(std::chrono::steady_clock::time_point deadline) {
        begin();
        if (ready) return true;
        if (!job->step(deadline)) return false;
        SoundClip made;
        // The samples move into the clip that was handed out earlier instead of replacing it,
        // because playing voices hold that clip's address and a position in it.
        if (job->finish(name, made, error)) clip->samples = std::move(made.samples);  // same length
        job.reset();
        ready = true;
        return true;
    }

    // Returns when the clip is made or has failed. If no worker has begun it, the caller renders
    // it itself; otherwise it sleeps until run() signals. The exchange lets exactly one thread
    // through to the work.
    void wait() {
        if (!kRenderAhead) {
            advance(std::chrono::steady_clock::time_point::max());
            return;
        }
        if (!taken.exchange(true)) return run();
        std::unique_lock<std::mutex> lock(mutex);
        // The test of ready covers a clip that was finished before this thread began to wait.
        done.wait(lock, [&] { return ready; });
    }
};

namespace {

// The process's slot for this recipe; fresh tells the caller it still has to be made.
std::shared_ptr<SoundBank::Slot> slotFor(std::string_view name, std::string text, std::string readError, bool& fresh) {
    // A file that could not be read is keyed by its error text, so it does not share a slot with a
    // recipe that is really empty. The key has to be taken before text and readError are moved
    // from.
    const uint64_t key = recipeKey(name, readError.empty() ? std::string_view(text) : std::string_view(readError));
    std::lock_guard<std::mutex> lock(gCacheMutex);
    auto& slot = gCache[key];
    // operator[] has just made an empty pointer if the key is new.
    fresh = !slot;
    if (fresh) {
        slot = std::make_shared<SoundBank::Slot>();
        slot->key = key;
        slot->name = std::string(name);
        slot->text = std::move(text);
        slot->readError = std::move(readError);
    }
    return slot;
}

}  // namespace

// The folder is looked up when a clip is made, and workers start in the SoundBank constructor, so
// set it before creating a bank whose clips should use it. An empty dir turns the disk cache off.
void SoundBank::setDiskCache(std::string dir) {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    gDiskDir = std::move(dir);
}

// Gives each recipe file in the sounds folder a slot, then starts workers on the ones still to be
// made. Files with another extension, an unfit name or no readable text are passed over here;
// get() reports them if they are asked for.
SoundBank::SoundBank(const ContentFiles& content, Log& log) : content_(content), log_(log) {
    for (const std::string& file : content_.list("sounds")) {
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos || file.compare(dot, std::string::npos, ".json") != 0) continue;
        const std::string stem = file.substr(0, dot);
        if (!plainStem(stem)) continue;
        std::optional<std::string> text = content_.read("sounds/" + file);
        if (!text) continue;
        bool fresh = false;
        auto slot = slotFor(stem, std::move(*text), {}, fresh);
        // With threads, a slot that already existed was queued or claimed by whoever created it.
        // Without them the clip only advances through a bank's own calls, so each bank queues all
        // its slots.
        if (fresh || !kRenderAhead) jobs_.push_back(slot);
        clips_[stem].slot = std::move(slot);
    }
    // The longest first: the music is what the first scene waits for.
    std::sort(jobs_.begin(), jobs_.end(), [](const auto& a, const auto& b) { return a->text.size() > b->text.size(); });
    if (jobs_.empty() || !kRenderAhead) return;
    // hardware_concurrency() may return 0; the floor of 2 keeps cores - 1 from reaching zero.
    const size_t cores = std::max(2u, std::thread::hardware_concurrency());
    // Leaves a core for the game and starts no more threads than there are clips: 20 recipes on 8
    // cores give min(20, 7, 3) = 3.
    const size_t count = std::min({jobs_.size(), cores - 1, size_t{3}});
    for (size_t w = 0; w < count; ++w) {
        // nextJob_ hands each index to one worker. taken is still checked, because a call to get()
        // may have claimed the clip first. The workers read jobs_ without a lock, so the list must
        // not change while they run.
        workers_.emplace_back([this] {
            for (size_t i; !stopping_ && (i = nextJob_++) < jobs_.size();)
                if (!jobs_[i]->taken.exchange(true)) jobs_[i]->run();
        });
    }
}

SoundBank::~SoundBank() {
    stopping_ = true;  // what is not started yet is left for whoever needs it next
    // The workers use this object's members, so it cannot go before they end; each first completes
    // the clip it is on.
    for (std::thread& t : workers_) t.join();
}

void SoundBank::finishRendering() {
    if (!kRenderAhead) return;  // the page renders ahead between frames and plays what is missing late
    // wait() puts this thread to work on clips nobody has started, instead of leaving it idle.
    for (auto& job : jobs_) job->wait();
    // Workers look at jobs_ until they return, so they are joined before the list is cleared.
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    jobs_.clear();
}

// Does the workers' job on builds without threads. Each call picks up at nextJob_ and goes on to
// the next clip only when the present one is done. The limit is tested between soundings, so a
// long one can take more than the given seconds.
void SoundBank::renderAhead(double seconds) {
    if (kRenderAhead || !(seconds > 0)) return;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (; nextJob_ < jobs_.size(); ++nextJob_)
        if (!jobs_[nextJob_]->advance(deadline) || std::chrono::steady_clock::now() >= deadline) return;
}

// Turns a slot into a clip and notes the outcome, so that get() can skip all this next time. A
// clip still being rendered is returned without marking the entry resolved, which leaves a later
// failure to be noticed and logged.
const SoundClip* SoundBank::resolve(std::string_view name, Entry& e) {
    if (!kRenderAhead && !e.slot->ready) {
        // A clip still rendering plays on silently from its start, as if it had been
        // sounding all along, until its samples are in; nothing the game sees changes.
        e.slot->begin();
        // After begin() the slot has either failed or holds a job. A short one-shot falls through
        // and is rendered in full by wait().
        if (!e.slot->ready && !e.slot->isShortOneShot()) return e.slot->clip.get();
    }
    e.slot->wait();
    e.resolved = true;
    if (!e.slot->error.empty()) {
        // Remember the failure, so a sound that fires every frame logs once, not every frame.
        log_.error("Sound \"" + std::string(name) + "\": " + e.slot->error);
        // The mixer takes a null clip as nothing to play.
        return e.clip = nullptr;
    }
    return e.clip = e.slot->clip.get();
}

// Returns null when the sound cannot be made; the reason is logged the first time only. Without
// threads the clip may still be silent, with its samples arriving later at the same address.
const SoundClip* SoundBank::get(std::string_view name) {
    if (auto it = clips_.find(name); it != clips_.end())
        return it->second.resolved ? it->second.clip : resolve(name, it->second);

    // Not among the recipes found at the start: looked up now, once.
    std::string text, readError;
    // Checked before the name becomes part of a path.
    if (!plainStem(name)) {
        readError = "not a plain sound name (letters, digits, '-' and '_' only)";
    } else {
        const std::string path = "sounds/" + std::string(name) + ".json";
        if (std::optional<std::string> found = content_.read(path))
            text = std::move(*found);
        else
            readError = "cannot read " + content_.where(path);
    }
    bool fresh = false;
    auto slot = slotFor(name, std::move(text), std::move(readError), fresh);
    // A failed lookup gets an entry too, so a sound that does not exist is searched for only once.
    Entry& e = clips_[std::string(name)];
    e.slot = std::move(slot);
    return resolve(name, e);
}

// ---------------------------------------------------------------------------------------

namespace {
constexpr size_t kMaxVoices = 64;
constexpr float kLimitCeiling = 0.95f;

// Infinity and NaN become silence. std::clamp() alone would let a NaN through, and from there it
// would reach the output.
float safeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 4.0f) : 0.0f; }
}  // namespace

// Both play functions drop a voice before going past kMaxVoices, so with this reserve they do not
// allocate while holding the lock.
Mixer::Mixer() { voices_.reserve(kMaxVoices); }

// A key has one held sound at a time: the earlier one fades out as the new one starts, while
// one-shots of the same key play on. With a null or empty clip the call only ends the held sound.
void Mixer::play(uint64_t key, const SoundClip* clip, bool loop, float volume, SoundBus bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (v.key == key && !v.oneShot) fadeOut(v);
    if (!clip || !clip->frames()) return;
    // Voices stay in the order they were started, so the first is the oldest.
    if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
    voices_.push_back(Voice{key, clip, 0, loop, false, safeVolume(volume), bus});
}

// Adds a voice beside whatever the key is already playing and ends nothing, unless the list is
// full.
void Mixer::playOneShot(uint64_t key, const SoundClip* clip, float volume, SoundBus bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!clip || !clip->frames()) return;
    if (voices_.size() >= kMaxVoices) {
        // Drop the oldest one-shot rather than a loop: a missing pop goes unnoticed, a
        // vanished engine rumble does not.
        auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.oneShot; });
        voices_.erase(oldest != voices_.end() ? oldest : voices_.begin());
    }
    voices_.push_back(Voice{key, clip, 0, false, true, safeVolume(volume), bus});
}

// Unlike play(), this fades the key's one-shots as well. The voices stay in the list until
// render() has played out the fade.
void Mixer::stop(uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (v.key == key) fadeOut(v);
}

// Cuts the sound at once, without a fade. Afterwards the mixer holds no clip pointers, so the
// clips may be freed.
void Mixer::stopAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.clear();
}

// Voices on their way out are not counted; fadeLeft is negative until a fade begins.
int Mixer::voiceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.fadeLeft < 0; }));
}

// Sets up a straight-line fade that render() carries out. It starts from the present gain, so a
// new call in mid-fade does not jump. A time that is zero, negative or not finite takes effect at
// once, and a gain that is not finite counts as 0.
void Mixer::setBusGain(SoundBus bus, float gain, float fadeSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    Bus& b = buses_[static_cast<int>(bus)];
    b.target = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    const float samples = std::isfinite(fadeSeconds) && fadeSeconds > 0 ? fadeSeconds * kSampleRate : 1.0f;
    b.step = (b.target - b.gain) / samples;
    if (samples <= 1) b.gain = b.target;
}

// During a fade this is the gain at the end of the last rendered block.
float Mixer::busGain(SoundBus bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    return buses_[static_cast<int>(bus)].gain;
}

// Mixes one block: voices first, then the bus fades and the list are brought up to date, and the
// limiter runs over the sum. The lock is held throughout, so a play() or stop() from another
// thread takes effect between blocks.
void Mixer::render(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(out, out + frames, 0.0f);
    // A bus's gain at sample i of this block, on its way through a fade.
    auto gainAt = [](const Bus& bus, int i) {
        // The exact comparison works because the min and max below end a fade on the target
        // itself, not merely near it.
        if (bus.gain == bus.target) return bus.gain;
        const float g = bus.gain + bus.step * static_cast<float>(i + 1);
        return bus.step > 0 ? std::min(g, bus.target) : std::max(g, bus.target);
    };
    for (Voice& v : voices_) {
        const std::vector<float>& s = v.clip->samples;
        const size_t length = v.clip->frames();
        if (s.empty()) {                         // still being made: silence that keeps its place
            if (v.fadeLeft > 0) v.fadeLeft = 0;  // nothing heard, nothing to fade
            const size_t at = v.pos + static_cast<size_t>(frames);
            // With 200 frames and a position that reaches 250, a loop goes on from 50 while a
            // one-shot stops at 200 and is removed below.
            v.pos = v.loop ? at % length : std::min(at, length);
            continue;
        }
        const Bus& bus = buses_[static_cast<int>(v.bus)];
        for (int i = 0; i < frames; ++i) {
            if (v.pos >= length) {
                if (!v.loop) break;
                v.pos = 0;
            }
            float gain = v.volume * gainAt(bus, i);
            if (v.fadeLeft >= 0) {
                // The fade ran out in this block; the rest of it stays silent for this voice.
                if (v.fadeLeft == 0) break;
                // Smooth at both ends, so the fade adds no corner of its own.
                const float k = static_cast<float>(v.fadeLeft--) / kStopFadeFrames;
                gain *= k * k * (3 - 2 * k);
            }
            out[i] += s[v.pos++] * gain;
        }
    }
    // Done after all the voices, because each of them works out the fade from the gain at the
    // start of the block.
    for (Bus& bus : buses_) bus.gain = gainAt(bus, frames - 1);
    // Removes what has played to its end or finished fading; loops leave only through a fade here.
    voices_.erase(
        std::remove_if(voices_.begin(), voices_.end(),
                       [](const Voice& v) { return (!v.loop && v.pos >= v.clip->frames()) || v.fadeLeft == 0; }),
        voices_.end());

    // Gain rides down within a millisecond when the sum gets loud and recovers over a few
    // hundred, so stacked pops duck the mix briefly instead of crackling.
    const float attack = 1.0f - std::exp(-1.0f / (0.001f * kSampleRate));
    const float release = 1.0f - std::exp(-1.0f / (0.3f * kSampleRate));
    for (int i = 0; i < frames; ++i) {
        float level = std::abs(out[i]);
        // A level of 1.9 asks for a gain of 0.95 / 1.9 = 0.5; anything up to the ceiling asks for
        // full gain.
        float target = level > kLimitCeiling ? kLimitCeiling / level : 1.0f;
        // envelope_ is kept between blocks, so a duck begun in one recovers smoothly through the
        // next ones.
        envelope_ += (target - envelope_) * (target < envelope_ ? attack : release);
        // The gain needs a few samples to come down, so the front of a sudden peak can still pass
        // 1; the clamp catches it.
        out[i] = std::clamp(out[i] * envelope_, -1.0f, 1.0f);
    }
}

}  // namespace tb
