#include "platform/sound.h"

#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace tb {

namespace {

using Json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxSeconds = 60;
constexpr double kMinHz = 1;
constexpr double kMaxHz = 20000;
constexpr double kMaxLfoHz = 50;
constexpr size_t kMaxLayers = 32;
constexpr size_t kMaxNotes = 4096;
constexpr int kMaxRepeat = 512;
// Caps the work a recipe can ask for (layers x repeats x length), so that a typo such as
// "repeat": 500 on a long layer costs an error line instead of a frozen loading screen.
constexpr double kMaxRenderedSeconds = 32 * kMaxSeconds;
constexpr size_t kMaxRecipeBytes = 1 << 20;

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
    double start = 0;  // seconds from the layer's start
    double gate = 0;   // seconds the key is held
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

// Collects the first error with the JSON path that caused it; later checks become no-ops
// so the parser can be written as straight-line code.
class Reader {
public:
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(const std::string& path, const std::string& what) {
        if (error_.empty()) error_ = path + ": " + what;
    }

    bool number(const Json& obj, const char* key, const std::string& path, double lo, double hi,
                double& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        return numberValue(*it, path + "." + key, lo, hi, out);
    }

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
        const char* expected = allowPitch
            ? "expected Hz, a pitch name like \"C5\", or [from, to]"
            : "expected Hz or [from, to]";
        if (it->is_array()) {
            if (it->size() != 2) {
                fail(p, expected);
                return false;
            }
            if (!hz((*it)[0], p + "[0]", allowPitch, out.from) ||
                !hz((*it)[1], p + "[1]", allowPitch, out.to))
                return false;
        } else if (it->is_number() || (allowPitch && it->is_string())) {
            if (!hz(*it, p, allowPitch, out.from)) return false;
            out.to = out.from;
        } else {
            fail(p, expected);
            return false;
        }
        out.set = true;
        return true;
    }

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

    static double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

    // "C4" is MIDI 60; sharps with '#', flats with 'b'; octaves -1..9.
    static bool pitchName(const std::string& s, double& midi) {
        if (s.empty()) return false;
        static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        char letter = s[0];
        if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'G') return false;
        int semis = base[letter - 'A'];
        size_t i = 1;
        if (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
            semis += s[i] == '#' ? 1 : -1;
            ++i;
        }
        bool negative = false;
        if (i < s.size() && s[i] == '-') {
            negative = true;
            ++i;
        }
        if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return false;
        int octave = (s[i] - '0') * (negative ? -1 : 1);
        if (octave > 9) return false;
        midi = (octave + 1) * 12 + semis;
        return true;
    }

private:
    std::string error_;
};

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
        t = std::min(t + beats * beat, kMaxSeconds);
        if (!note.hz.empty() && note.gate > 0) out.notes.push_back(std::move(note));
    }
    out.hasNotes = true;
    out.notesLength = t;
    return true;
}

bool parseLayer(Reader& r, const Json& j, const std::string& path, Layer& L) {
    if (!j.is_object()) {
        r.fail(path, "expected an object describing one layer");
        return false;
    }
    if (!r.onlyKeys(j, path,
                    {"wave", "freq", "curve", "slide_time", "start", "duration", "attack", "decay",
                     "sustain", "release", "gain", "vibrato", "tremolo", "lowpass", "highpass",
                     "harmonics", "repeat", "every", "seed", "notes", "tempo", "legato", "comment"}))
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
    if (r.number(j, "repeat", path, 1, kMaxRepeat, repeat)) L.repeat = static_cast<int>(repeat);
    r.number(j, "every", path, 0, kMaxSeconds, L.every);
    double seed = 0;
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
    if (!L.hasNotes && L.wave != Wave::Noise && !L.freq.set) {
        r.fail(path + ".freq", "expected a frequency for a " +
                                   std::string(L.wave == Wave::Sine ? "sine" : "tonal") + " layer");
        return false;
    }
    if (L.repeat > 1 && L.every <= 0) {
        r.fail(path + ".every", "a repeated layer needs the seconds between repeats");
        return false;
    }
    return true;
}

bool parseRecipe(std::string_view text, Recipe& rec, std::string& error) {
    if (text.size() > kMaxRecipeBytes) {
        error = "recipe is larger than 1 MB";
        return false;
    }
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
        L.seed = L.seed ? L.seed : 0x2545f491u + static_cast<uint32_t>(i) * 0x9e3779b9u;
        rec.layers.push_back(std::move(L));
    }
    return true;
}

double curveAt(Curve c, double u) {
    switch (c) {
        case Curve::Fast: return 1 - (1 - u) * (1 - u) * (1 - u);
        case Curve::Slow: return u * u * u;
        default: return u;
    }
}

double glideAt(const Glide& g, Curve c, double u) {
    if (g.from == g.to) return g.from;
    double k = curveAt(c, u);
    if (c == Curve::Linear) return g.from + (g.to - g.from) * k;
    // Pitch is heard on a log scale, so a glide in equal musical steps sounds even.
    return g.from * std::pow(g.to / g.from, k);
}

// Attack rises in a straight line; decay and release fall on a quadratic, which sounds
// like a struck or plucked thing settling rather than a fader being pulled.
double envelopeAt(const Layer& L, double t, double total) {
    double a = L.attack, r = L.release;
    if (a + r > total && a + r > 0) {
        double s = total / (a + r);
        a *= s;
        r *= s;
    }
    auto held = [&](double tt) {
        if (tt < a) return tt / a;
        double d = tt - a;
        if (d < L.decay) {
            double u = 1 - d / L.decay;
            return L.sustain + (1 - L.sustain) * u * u;
        }
        return L.sustain;
    };
    double releaseAt = total - r;
    if (t < releaseAt) return held(t);
    if (r <= 0) return 0;
    double u = 1 - (t - releaseAt) / r;
    return held(releaseAt) * u * u;
}

double polyBlep(double t, double dt) {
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

struct OnePole {
    double y = 0;
    double run(double x, double hz) {
        double a = 1 - std::exp(-2 * kPi * hz / kSampleRate);
        y += a * (x - y);
        return y;
    }
};

// Renders one sounding of the layer (one note, or the whole tone) into out, adding.
void renderVoice(const Layer& L, double hz0Scale, double total, double slide, float* out, size_t n,
                 XorShift& rng) {
    double phase = 0, lfoT = 0;
    double held = 0, holdPhase = 1;
    OnePole lp, hp;
    const double dt = 1.0 / kSampleRate;
    for (size_t i = 0; i < n; ++i) {
        double t = i * dt;
        double u = slide > 0 ? std::min(t / slide, 1.0) : 1.0;
        double hz = L.hasNotes ? hz0Scale : glideAt(L.freq, L.curve, u);
        if (L.vibrato.depth > 0)
            hz *= std::pow(2.0, L.vibrato.depth * std::sin(2 * kPi * L.vibrato.rate * lfoT) / 12.0);
        hz = std::clamp(hz, kMinHz, kMaxHz);
        double step = hz * dt;
        double x = 0;
        switch (L.wave) {
            case Wave::Sine:
                if (L.harmonics.empty()) {
                    x = std::sin(2 * kPi * phase);
                } else {
                    for (size_t h = 0; h < L.harmonics.size(); ++h)
                        if ((h + 1) * hz < kSampleRate / 2)
                            x += L.harmonics[h] * std::sin(2 * kPi * phase * (h + 1));
                }
                break;
            case Wave::Square:
                x = (phase < 0.5 ? 1 : -1) + polyBlep(phase, step) - polyBlep(std::fmod(phase + 0.5, 1.0), step);
                break;
            case Wave::Triangle: x = 1 - 4 * std::abs(phase - 0.5); break;
            case Wave::Saw: x = 2 * phase - 1 - polyBlep(phase, step); break;
            case Wave::Noise:
                // With a freq, noise is held for 1/freq s: a coarse crackle for gravel and rattles.
                if (!L.freq.set) {
                    x = rng.next();
                } else {
                    holdPhase += step;
                    if (holdPhase >= 1) {
                        holdPhase -= std::floor(holdPhase);
                        held = rng.next();
                    }
                    x = held;
                }
                break;
        }
        phase += step;
        phase -= std::floor(phase);
        if (L.lowpass.set) x = lp.run(x, glideAt(L.lowpass, L.curve, u));
        if (L.highpass.set) x -= hp.run(x, glideAt(L.highpass, L.curve, u));
        double amp = L.gain * envelopeAt(L, t, total);
        if (L.tremolo.depth > 0)
            amp *= 1 - L.tremolo.depth * 0.5 * (1 - std::cos(2 * kPi * L.tremolo.rate * lfoT));
        out[i] += static_cast<float>(x * amp);
        lfoT += dt;
    }
}

double layerLength(const Layer& L) {
    if (!L.hasNotes) return L.duration;
    double end = L.notesLength;
    for (const Note& n : L.notes) end = std::max(end, n.start + n.gate + L.release);
    return end;
}

}  // namespace

bool synthesize(std::string_view name, std::string_view recipeJson, SoundClip& out, std::string& error) {
    Recipe rec;
    if (!parseRecipe(recipeJson, rec, error)) return false;

    const double tail = rec.loop ? rec.crossfade : 0;
    double end = 0;
    double work = 0;
    for (size_t i = 0; i < rec.layers.size(); ++i) {
        Layer& L = rec.layers[i];
        if (!L.hasNotes && L.duration < 0) {
            if (rec.duration < 0) {
                error = "layers[" + std::to_string(i) +
                        "].duration: expected seconds (or give the recipe a duration)";
                return false;
            }
            // A looping layer runs on past the end so the wrap can blend into the start.
            L.duration = std::max(rec.duration + tail - L.start, 0.001);
        }
        double len = std::min(layerLength(L), kMaxSeconds);
        end = std::max(end, L.start + (L.repeat - 1) * L.every + len);
        double voiceSeconds = len;
        if (L.hasNotes) {
            voiceSeconds = 0;
            for (const Note& n : L.notes) voiceSeconds += (n.gate + L.release) * n.hz.size();
        }
        work += voiceSeconds * L.repeat * (L.harmonics.size() + 1);
    }
    if (work > kMaxRenderedSeconds) {
        error = "recipe asks for too much rendering (layers x repeats x seconds)";
        return false;
    }
    const double clipSeconds = std::min(rec.duration > 0 ? rec.duration : end, kMaxSeconds);
    const size_t clipFrames = std::max<size_t>(1, static_cast<size_t>(std::lround(clipSeconds * kSampleRate)));
    // Loops render past the end and fold it back in; one-shots are simply cut.
    const size_t bufFrames = rec.loop ? clipFrames * 2 : clipFrames;

    std::vector<float> buf(bufFrames, 0.0f);
    auto renderAt = [&](const Layer& L, double startSec, double len, double hz, XorShift& rng) {
        if (startSec >= static_cast<double>(bufFrames) / kSampleRate) return;
        size_t s0 = static_cast<size_t>(std::lround(startSec * kSampleRate));
        size_t n = std::min(static_cast<size_t>(std::lround(len * kSampleRate)), bufFrames - s0);
        double slide = L.slideTime > 0 ? L.slideTime : len;
        renderVoice(L, hz, len, slide, buf.data() + s0, n, rng);
    };
    for (const Layer& L : rec.layers) {
        XorShift rng(L.seed);
        for (int k = 0; k < L.repeat; ++k) {
            double at = L.start + k * L.every;
            if (!L.hasNotes) {
                renderAt(L, at, L.duration, 0, rng);
                continue;
            }
            for (const Note& note : L.notes)
                for (double hz : note.hz) renderAt(L, at + note.start, note.gate + L.release, hz, rng);
        }
    }

    if (rec.loop) {
        size_t fade = std::min(static_cast<size_t>(rec.crossfade * kSampleRate), clipFrames);
        for (size_t i = 0; i < clipFrames; ++i) {
            float tailSample = buf[clipFrames + i];
            if (i < fade) {
                float w = static_cast<float>(i) / static_cast<float>(fade);
                buf[i] = buf[i] * w + tailSample * (1 - w);
            } else {
                buf[i] += tailSample;
            }
        }
        buf.resize(clipFrames);
    } else {
        // A few milliseconds of fade so a cut-off layer never ends on a click.
        size_t fade = std::min<size_t>(clipFrames, kSampleRate / 200);
        for (size_t i = 0; i < fade; ++i) buf[clipFrames - 1 - i] *= static_cast<float>(i) / fade;
    }

    float peak = 0;
    for (float v : buf) peak = std::max(peak, std::abs(v));
    if (!(peak > 1e-9f)) {
        error = "recipe renders silence";
        return false;
    }
    const float scale = static_cast<float>(std::pow(10.0, rec.peakDb / 20.0)) / peak;
    for (float& v : buf) v *= scale;

    out.name = std::string(name);
    out.samples = std::move(buf);
    return true;
}

// ---------------------------------------------------------------------------------------

SoundBank::SoundBank(const ContentFiles& content, Log& log) : content_(content), log_(log) {}

const SoundClip* SoundBank::get(std::string_view name) {
    std::string key(name);
    if (auto it = clips_.find(key); it != clips_.end()) return it->second.get();

    std::string error;
    auto clip = std::make_unique<SoundClip>();
    if (!plainStem(name)) {
        error = "not a plain sound name (letters, digits, '-' and '_' only)";
    } else {
        const std::string path = "sounds/" + key + ".json";
        if (const std::optional<std::string> text = content_.read(path)) {
            synthesize(name, *text, *clip, error);
        } else {
            error = "cannot read " + content_.where(path);
        }
    }
    if (!error.empty()) {
        // Remember the failure, so a sound that fires every frame logs once, not every frame.
        log_.error("Sound \"" + key + "\": " + error);
        clip.reset();
    }
    return clips_.emplace(std::move(key), std::move(clip)).first->second.get();
}

// ---------------------------------------------------------------------------------------

namespace {
constexpr size_t kMaxVoices = 64;
constexpr float kLimitCeiling = 0.95f;

float safeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 4.0f) : 0.0f; }
}  // namespace

void Mixer::play(uint64_t key, const SoundClip* clip, bool loop, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [&](const Voice& v) { return v.key == key && !v.oneShot; }),
                  voices_.end());
    if (!clip || clip->samples.empty()) return;
    if (voices_.capacity() < kMaxVoices) voices_.reserve(kMaxVoices);
    if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
    voices_.push_back(Voice{key, clip, 0, loop, false, safeVolume(volume)});
}

void Mixer::playOneShot(uint64_t key, const SoundClip* clip, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!clip || clip->samples.empty()) return;
    if (voices_.capacity() < kMaxVoices) voices_.reserve(kMaxVoices);
    if (voices_.size() >= kMaxVoices) {
        // Drop the oldest one-shot rather than a loop: a missing pop goes unnoticed, a
        // vanished engine rumble does not.
        auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.oneShot; });
        voices_.erase(oldest != voices_.end() ? oldest : voices_.begin());
    }
    voices_.push_back(Voice{key, clip, 0, false, true, safeVolume(volume)});
}

void Mixer::stop(uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.key == key; }),
                  voices_.end());
}

void Mixer::stopAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.clear();
}

int Mixer::voiceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(voices_.size());
}

void Mixer::render(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(out, out + frames, 0.0f);
    for (Voice& v : voices_) {
        const std::vector<float>& s = v.clip->samples;
        for (int i = 0; i < frames; ++i) {
            if (v.pos >= s.size()) {
                if (!v.loop) break;
                v.pos = 0;
            }
            out[i] += s[v.pos++] * v.volume;
        }
    }
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                                 [](const Voice& v) { return !v.loop && v.pos >= v.clip->samples.size(); }),
                  voices_.end());

    // Gain rides down within a millisecond when the sum gets loud and recovers over a few
    // hundred, so stacked pops duck the mix briefly instead of crackling.
    const float attack = 1.0f - std::exp(-1.0f / (0.001f * kSampleRate));
    const float release = 1.0f - std::exp(-1.0f / (0.3f * kSampleRate));
    for (int i = 0; i < frames; ++i) {
        float level = std::abs(out[i]);
        float target = level > kLimitCeiling ? kLimitCeiling / level : 1.0f;
        envelope_ += (target - envelope_) * (target < envelope_ ? attack : release);
        out[i] = std::clamp(out[i] * envelope_, -1.0f, 1.0f);
    }
}

}  // namespace tb
