// Sound recipes read and checked: every field in its range, every error with its JSON path.
#include "audio/recipe.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "content/json_text.h"

namespace tb::synth {

namespace {

using Json = nlohmann::json;

// Vibrato and tremolo share this ceiling on their rate. A higher value is clamped to it and raises
// no error.
constexpr double kMaxLfoHz = 50;
constexpr size_t kMaxLayers = 32;
constexpr size_t kMaxNotes = 4096;
// A larger "repeat" is clamped to this, while a list over kMaxLayers or kMaxNotes is refused with
// an error.
constexpr int kMaxRepeat = 512;
constexpr size_t kMaxRecipeBytes = 1 << 20;

// Collects the first error with the JSON path that caused it; later checks become no-ops
// so the parser can be written as straight-line code.
class Reader {
public:
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The separator alone makes the message non-empty, so ok() turns false for good after the
    // first call, whatever text is passed.
    void fail(const std::string& path, const std::string& what) {
        if (error_.empty()) error_ = path + ": " + what;
    }

    // False means either that the key is absent or that its value was refused, and out keeps its
    // earlier value in both cases. An optional field therefore keeps the default it was
    // constructed with, and a caller that must tell the two apart asks ok().
    bool number(const Json& obj, const char* key, const std::string& path, double lo, double hi, double& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return false;
        return numberValue(*it, path + "." + key, lo, hi, out);
    }

    // A finite number outside lo..hi is pulled to the nearer end instead of failing: a sustain of
    // 1.5 becomes 1. Only a wrong type or a non-finite value is an error.
    bool numberValue(const Json& v, const std::string& path, double lo, double hi, double& out) {
        if (!v.is_number()) {
            fail(path, "expected a number");
            return false;
        }
        double d = v.get<double>();
        // This has to come before the clamp: comparisons with NaN are false, so std::clamp would
        // hand a NaN straight through into the recipe.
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
            // When the second end is refused, out.from has already been overwritten, but out.set
            // stays as it was. Callers go by set and by the Reader's error, not by the values.
            if (!hz((*it)[0], p + "[0]", allowPitch, out.from) || !hz((*it)[1], p + "[1]", allowPitch, out.to))
                return false;
        } else if (it->is_number() || (allowPitch && it->is_string())) {
            if (!hz(*it, p, allowPitch, out.from)) return false;
            // Equal ends make glideAt return the value unchanged, so a single number is a
            // constant.
            out.to = out.from;
        } else {
            fail(p, expected);
            return false;
        }
        out.set = true;
        return true;
    }

    // Strings are pitch names and numbers are plain Hz, so "A4" and 440 give the same result. Both
    // paths end at kMinHz or above, which keeps the ratio to / from in glideAt finite.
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

    // maxDepth is in the caller's unit: 12 semitones for vibrato, 1 for tremolo. A missing rate or
    // depth stays 0. The result is ok(), so it is also false when an earlier field has already
    // failed.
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
        // nlohmann's default object keeps its keys sorted, so with several unknown keys the one
        // reported is first in that order, not first in the text.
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

    // Equal temperament around A4: 69 gives 440 Hz, 81 gives 880, and 60 gives about 261.6.
    // Fractions of a semitone work too.
    static double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

    // "C4" is MIDI 60; sharps with '#', flats with 'b'; octaves -1..9.
    static bool pitchName(const std::string& s, double& midi) {
        if (s.empty()) return false;
        // Semitones above C, indexed from the letter A. Octave numbers change at C, so A and B sit
        // at the top of their octave with 9 and 11.
        static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        char letter = s[0];
        // Lower case is accepted for the letter only. A leading 'b' is the note B and a following
        // 'b' is a flat, so "bb3" reads as B flat: (3 + 1) * 12 + 11 - 1 = 58.
        if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'G') return false;
        int semis = base[letter - 'A'];
        size_t i = 1;
        if (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
            // This may leave 0..11 and so cross into the neighbouring octave, which the sum below
            // handles: "Cb4" is 60 - 1 = 59, the same as "B3", and "B#4" is 60 + 12 = 72, the same
            // as "C5".
            semis += s[i] == '#' ? 1 : -1;
            ++i;
        }
        bool negative = false;
        if (i < s.size() && s[i] == '-') {
            negative = true;
            ++i;
        }
        // Exactly one digit must be left and it must end the string, so "C", "C10" and "C4x" all
        // fail. The length test comes first and keeps s[i] within the string.
        if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return false;
        int octave = (s[i] - '0') * (negative ? -1 : 1);
        if (octave > 9) return false;
        midi = (octave + 1) * 12 + semis;
        return true;
    }

private:
    std::string error_;
};

// A layer without the key keeps its default and counts as success. A value of another type falls
// through to the same error as an unknown name.
bool parseWave(Reader& r, const Json& layer, const std::string& path, Wave& out) {
    auto it = layer.find("wave");
    if (it == layer.end()) return true;
    // The index is cast straight to Wave, so this order must match the enum's, and the loop bound
    // must match the number of names.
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
    // As with the waves, the position here becomes the Curve value, so a new curve must go in the
    // same place in the enum and in this list.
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

// Appends to hz one frequency for each sounding pitch. A rest appends nothing, so a lone rest, an
// empty list and a chord made of rests all leave hz empty.
bool parsePitch(Reader& r, const Json& v, const std::string& path, std::vector<double>& hz) {
    const char* expected = "expected a pitch name like \"C5\", a MIDI number, \"rest\" or a list of them";
    auto one = [&](const Json& p, const std::string& at) {
        if (p.is_string() && (p.get_ref<const std::string&>() == "rest" || p.get_ref<const std::string&>() == "-"))
            return true;
        double midi = 0;
        // A bare number is a MIDI note here, unlike in "freq", where it is Hz: 60 in a note is
        // middle C at about 261.6 Hz. Fractions are kept, so 60.5 lies a quarter tone above it.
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
    // Both are read from the layer, not from each note, and are needed before the loop turns beats
    // into seconds.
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
        // Each note starts where the previous one's full beats ended. At tempo 120 a beat is 0.5
        // s, so with legato 0.9 a one-beat note is held for 0.45 s and the next starts at 0.5 s,
        // leaving a short gap between them.
        note.start = t;
        note.gate = beats * beat * legato;
        t = std::min(t + beats * beat, kMaxSeconds);
        // Rests and zero-length notes are dropped only after t has moved on, so a rest still
        // delays what follows.
        if (!note.hz.empty() && note.gate > 0) out.notes.push_back(std::move(note));
    }
    // Set even when nothing but rests was read and notes is empty. The length also counts a rest
    // at the end, which the stored notes alone would not show.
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
                    {"wave",    "freq",    "curve", "slide_time", "start",   "duration", "attack",   "decay",
                     "sustain", "release", "gain",  "vibrato",    "tremolo", "lowpass",  "highpass", "harmonics",
                     "repeat",  "every",   "seed",  "notes",      "tempo",   "legato",   "comment"}))
        return false;
    // The results of these calls are ignored on purpose: a failure is remembered by the Reader and
    // the later ones cannot replace it. The single ok() test after the harmonics catches them all.
    parseWave(r, j, path, L.wave);
    r.glide(j, "freq", path, true, L.freq);
    parseCurve(r, j, path, L.curve);
    // The lower bound is above zero, so a given slide time can't be confused with the negative
    // default that means the whole note. The same holds for duration below.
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
    // The cast drops the fraction, so 3.7 repeats 3 times.
    if (r.number(j, "repeat", path, 1, kMaxRepeat, repeat)) L.repeat = static_cast<int>(repeat);
    r.number(j, "every", path, 0, kMaxSeconds, L.every);
    double seed = 0;
    // The upper bound is the largest uint32_t, so the cast can't overflow. A seed of 0 is treated
    // by parseRecipe as not given.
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
    // The checks from here on compare fields with each other, so they need every single field to
    // have been read without error.
    if (!r.ok()) return false;
    if (!L.harmonics.empty() && L.wave != Wave::Sine) {
        r.fail(path + ".harmonics", "only a sine layer can have harmonics");
        return false;
    }
    if (!parseNotes(r, j, path, L)) return false;
    // hasNotes is filled by parseNotes just above, so this and the following checks have to stay
    // after that call.
    if (L.hasNotes && L.freq.set) {
        r.fail(path + ".freq", "a layer with notes takes its pitches from them; remove freq");
        return false;
    }
    if (!L.hasNotes && j.contains("tempo")) {
        r.fail(path + ".tempo", "only a layer with notes has a tempo");
        return false;
    }
    // Noise has no pitch, so it is the one wave that may have neither notes nor freq.
    if (!L.hasNotes && L.wave != Wave::Noise && !L.freq.set) {
        r.fail(path + ".freq",
               "expected a frequency for a " + std::string(L.wave == Wave::Sine ? "sine" : "tonal") + " layer");
        return false;
    }
    // "every" defaults to 0, so leaving it out and giving 0 end in the same error.
    if (L.repeat > 1 && L.every <= 0) {
        r.fail(path + ".every", "a repeated layer needs the seconds between repeats");
        return false;
    }
    return true;
}

}  // namespace

// Fields are written into rec as they are read and layers are appended, so pass a fresh Recipe.
// After a failure it may hold part of the input.
bool parseRecipe(std::string_view text, Recipe& rec, std::string& error) {
    // Tested before parsing, so an oversized text costs no parsing work.
    if (text.size() > kMaxRecipeBytes) {
        error = "recipe is larger than 1 MB";
        return false;
    }
    Json j = parseJson(text);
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
    // A negative duration means that none was given, since a given one is clamped to at least
    // 0.001.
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
        // Layers without a seed get one from their index, so they don't all share the same noise:
        // layer 0 gets 0x2545f491 and layer 1 gets 0xc37d6e4a, with unsigned wrap-around beyond
        // that. Moving such a layer in the list therefore changes its seed, while an explicit
        // non-zero seed stays with it.
        L.seed = L.seed ? L.seed : 0x2545f491u + static_cast<uint32_t>(i) * 0x9e3779b9u;
        rec.layers.push_back(std::move(L));
    }
    return true;
}

}  // namespace tb::synth
