// The voice renderer: a recipe's layers rendered into one clip, normalised to its peak.
#include <algorithm>
#include <cmath>

#include "audio/recipe.h"
#include "audio/sound.h"

namespace tb {

using namespace synth;

namespace {

// A sine table with linear interpolation: within 3e-7 of sin(), at a fraction of its cost.
constexpr int kSineBits = 12;
constexpr uint32_t kSineFracBits = 32 - kSineBits;

struct SineTable {
    float v[(1 << kSineBits) + 1];
    SineTable() {
        for (int i = 0; i <= (1 << kSineBits); ++i) v[i] = static_cast<float>(std::sin(2 * kPi * i / (1 << kSineBits)));
    }
};

const SineTable& sineTable() {
    static const SineTable table;
    return table;
}

// Phases are 32-bit fractions of a cycle: they wrap by themselves, never drift, and a
// harmonic's phase is just a multiple.
inline float sineOf(const float* table, uint32_t phase) {
    const uint32_t i = phase >> kSineFracBits;
    const float f = static_cast<float>(phase & ((1u << kSineFracBits) - 1)) * (1.0f / (1u << kSineFracBits));
    return table[i] + (table[i + 1] - table[i]) * f;
}

inline uint32_t phaseStep(double cycles) {
    return static_cast<uint32_t>(static_cast<uint64_t>(cycles * 4294967296.0 + 0.5));
}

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

inline double onePoleCoefficient(double hz) { return 1 - std::exp(-2 * kPi * hz / kSampleRate); }

// The first sample at or after the moment t.
size_t sampleAt(double t, size_t n) {
    if (!(t > 0)) return 0;
    const double dt = 1.0 / kSampleRate;
    double guess = std::ceil(t * kSampleRate);
    if (guess >= static_cast<double>(n)) return n;
    size_t j = static_cast<size_t>(guess);
    while (j > 0 && static_cast<double>(j - 1) * dt >= t) --j;
    while (j < n && static_cast<double>(j) * dt < t) ++j;
    return j;
}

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
        size_t end;
        size_t block;
    };
    auto quadBlock = [](double seconds) {
        return std::clamp<size_t>(static_cast<size_t>(seconds * kSampleRate / 32), 1, kBlock);
    };
    const double releaseAt = env.releaseAt();
    const Segment segments[] = {
        {sampleAt(std::min(env.attack, releaseAt), n), kBlock},
        {sampleAt(std::min(env.attack + env.decay, releaseAt), n), env.decay > 0 ? quadBlock(env.decay) : kBlock},
        {sampleAt(releaseAt, n), kBlock},
        {n, quadBlock(env.release)},
    };

    const bool glides = !L.hasNotes && L.freq.from != L.freq.to;
    const bool vibrato = L.vibrato.depth > 0;
    const bool heldNoise = L.wave == Wave::Noise && L.freq.set;
    const bool lowGlides = L.lowpass.set && L.lowpass.from != L.lowpass.to;
    const bool highGlides = L.highpass.set && L.highpass.from != L.highpass.to;
    const uint32_t vibratoStep = phaseStep(L.vibrato.rate * dt);
    const float vibratoDepth = static_cast<float>(L.vibrato.depth / 12.0);
    // Short enough blocks that the line through the vibrato strays from it by under a
    // millionth of the pitch: pitch errors add up over a note.
    size_t vibratoBlock = kBlock;
    if (vibrato && L.vibrato.rate > 0) {
        const double bendCurvature = L.vibrato.depth * std::log(2.0) / 12 / 8;
        const double samplesPerRadian = kSampleRate / (2 * kPi * L.vibrato.rate);
        vibratoBlock =
            std::clamp<size_t>(static_cast<size_t>(samplesPerRadian * std::sqrt(1e-6 / bendCurvature)), 1, kBlock);
    }
    const bool tremolo = L.tremolo.depth > 0;
    const uint32_t tremoloStep = phaseStep(L.tremolo.rate * dt);
    const float tremoloDepth = static_cast<float>(L.tremolo.depth * 0.5);

    auto uAt = [&](double t) { return slide > 0 ? std::min(t / slide, 1.0) : 1.0; };
    auto baseHz = [&](double u) { return L.hasNotes ? hz0 : glideAt(L.freq, L.curve, u); };
    auto ampAt = [&](size_t i) { return static_cast<float>(L.gain * env.at(static_cast<double>(i) * dt)); };
    auto cornerAt = [&](const Glide& g, size_t i) {
        return static_cast<float>(onePoleCoefficient(glideAt(g, L.curve, uAt(static_cast<double>(i) * dt))));
    };

    uint32_t phase = 0, vibratoPhase = 0, tremoloPhase = 0;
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
                vibratoPhase += vibratoStep * static_cast<uint32_t>(end - i);
            }
            double hz = std::clamp(fixedHz * bend, kMinHz, kMaxHz);
            double step = hz * dt;
            uint32_t step32 = phaseStep(step);
            for (size_t k = i; k < end; ++k) {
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
                            for (size_t h = 0; h < L.harmonics.size(); ++h)
                                if ((h + 1) * hz < kSampleRate / 2)
                                    x += static_cast<float>(L.harmonics[h]) *
                                         sineOf(sine, phase * static_cast<uint32_t>(h + 1));
                        }
                        break;
                    case Wave::Square: {
                        const float p = static_cast<float>(phase) * (1.0f / 4294967296.0f);
                        const float p2 = static_cast<float>(phase + 0x80000000u) * (1.0f / 4294967296.0f);
                        const float s = static_cast<float>(step);
                        x = (phase < 0x80000000u ? 1.0f : -1.0f) + polyBlep(p, s) - polyBlep(p2, s);
                        break;
                    }
                    case Wave::Triangle: {
                        const float p = static_cast<float>(phase) * (1.0f / 4294967296.0f);
                        x = 1 - 4 * std::abs(p - 0.5f);
                        break;
                    }
                    case Wave::Saw: {
                        const float p = static_cast<float>(phase) * (1.0f / 4294967296.0f);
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
                    x -= high;
                    highA += highStep;
                }
                float gain = amp;
                if (tremolo) {
                    gain *= 1 - tremoloDepth * (1 - sineOf(sine, tremoloPhase + 0x40000000u));
                    tremoloPhase += tremoloStep;
                }
                out[k] += x * gain;
                amp += ampStep;
            }
            i = end;
        }
    }
}

}  // namespace synth

namespace {

double layerLength(const Layer& L) {
    if (!L.hasNotes) return L.duration;
    double end = L.notesLength;
    for (const Note& n : L.notes) end = std::max(end, n.start + n.gate + L.release);
    return end;
}

}  // namespace

namespace synth {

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
        end = std::max(end, L.start + (L.repeat - 1) * L.every + len);
        double voiceSeconds = len;
        if (L.hasNotes) {
            voiceSeconds = 0;
            for (const Note& n : L.notes) voiceSeconds += (n.gate + L.release) * n.hz.size();
        }
        work_ += voiceSeconds * L.repeat * (L.harmonics.size() + 1);
    }
    if (work_ > kMaxRenderedSeconds) {
        error = "recipe asks for too much rendering (layers x repeats x seconds)";
        return false;
    }
    const double clipSeconds = std::min(rec_.duration > 0 ? rec_.duration : end, kMaxSeconds);
    clipFrames_ = std::max<size_t>(1, static_cast<size_t>(std::lround(clipSeconds * kSampleRate)));
    // Loops render past the end and fold it back in; one-shots are simply cut.
    bufFrames_ = rec_.loop ? clipFrames_ * 2 : clipFrames_;

    for (size_t li = 0; li < rec_.layers.size(); ++li) {
        const Layer& L = rec_.layers[li];
        rngs_.emplace_back(L.seed);
        for (int k = 0; k < L.repeat; ++k) {
            double at = L.start + k * L.every;
            if (!L.hasNotes) {
                soundings_.push_back({li, at, L.duration, 0});
                continue;
            }
            for (const Note& note : L.notes)
                for (double hz : note.hz) soundings_.push_back({li, at + note.start, note.gate + L.release, hz});
        }
    }
    // A loop's tail is mostly silence (a long clip's last notes ring on for a few seconds,
    // not for its whole length again): only as far as the last voice reaches is held.
    heldFrames_ = clipFrames_;
    for (const Sounding& s : soundings_)
        if (const Span span = spanOf(s); span.sounds) heldFrames_ = std::max(heldFrames_, span.first + span.count);
    return true;
}

Synthesis::Span Synthesis::spanOf(const Sounding& s) const {
    if (s.at >= static_cast<double>(bufFrames_) / kSampleRate) return {};
    const size_t s0 = static_cast<size_t>(std::lround(s.at * kSampleRate));
    return {s0, std::min(static_cast<size_t>(std::lround(s.len * kSampleRate)), bufFrames_ - s0), true};
}

bool Synthesis::step(std::chrono::steady_clock::time_point deadline) {
    if (!buf_) buf_.reset(new float[heldFrames_]());
    while (next_ < soundings_.size()) {
        const Sounding& s = soundings_[next_++];
        const Span span = spanOf(s);
        if (!span.sounds) continue;
        const Layer& L = rec_.layers[s.layer];
        double slide = L.slideTime > 0 ? L.slideTime : s.len;
        voice_(L, s.hz, s.len, slide, buf_.get() + span.first, span.count, rngs_[s.layer]);
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return next_ >= soundings_.size();
}

bool Synthesis::finish(std::string_view name, SoundClip& out, std::string& error) {
    if (!buf_) buf_.reset(new float[heldFrames_]());  // finished without a step: nothing to sound
    float* const buf = buf_.get();
    const size_t clipFrames = clipFrames_;
    if (rec_.loop) {
        size_t fade = std::min(static_cast<size_t>(rec_.crossfade * kSampleRate), clipFrames);
        for (size_t i = 0; i < clipFrames; ++i) {
            float tailSample = clipFrames + i < heldFrames_ ? buf[clipFrames + i] : 0.0f;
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
        for (size_t i = 0; i < fade; ++i) buf[clipFrames - 1 - i] *= static_cast<float>(i) / fade;
    }

    float peak = 0;
    for (size_t i = 0; i < clipFrames; ++i) peak = std::max(peak, std::abs(buf[i]));
    if (!(peak > 1e-9f)) {
        error = "recipe renders silence";
        return false;
    }
    const float scale = static_cast<float>(std::pow(10.0, rec_.peakDb / 20.0)) / peak;
    for (size_t i = 0; i < clipFrames; ++i) buf[i] *= scale;

    out.name = std::string(name);
    out.samples.assign(buf, buf + clipFrames);
    buf_.reset();
    return true;
}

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

}  // namespace tb
