// The first voice renderer, per sample in double precision: slow, but the plainest statement
// of what a layer sounds like. Tests hold the game's renderer to it.
#include "support/reference_voice.h"

#include <algorithm>
#include <cmath>

namespace tb::test {

using namespace tb::synth;

namespace {

// Smooths a waveform's jump over one sample on either side of the wrap. t is the phase from 0 to 1
// and dt the phase step per sample. The result climbs from 0 to 1 just before the wrap, and from
// -1 back to 0 just after it.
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

}  // namespace

// Adds to out instead of overwriting it, so layers can be mixed and the caller must clear the
// buffer first. hz0Scale is the pitch in hertz and counts only when the layer has notes. A slide
// of zero or less puts the glides at their end from the first sample.
void referenceVoice(const Layer& L, double hz0Scale, double total, double slide, float* out, size_t n, XorShift& rng) {
    double phase = 0, lfoT = 0;
    // holdPhase starts full so that the very first sample of held noise draws a value.
    double held = 0, holdPhase = 1;
    OnePole lp, hp;
    const Envelope env(L, total);
    const double dt = 1.0 / kSampleRate;
    for (size_t i = 0; i < n; ++i) {
        double t = i * dt;
        double u = slide > 0 ? std::min(t / slide, 1.0) : 1.0;
        double hz = L.hasNotes ? hz0Scale : glideAt(L.freq, L.curve, u);
        // Depth is in semitones: at 12, the peak of the sine doubles the pitch.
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
                    // Partials at or above half the sample rate are left out, since they would
                    // fold back as false tones.
                    for (size_t h = 0; h < L.harmonics.size(); ++h)
                        if ((h + 1) * hz < kSampleRate / 2) x += L.harmonics[h] * std::sin(2 * kPi * phase * (h + 1));
                }
                break;
            case Wave::Square:
                // A square jumps up at phase 0 and down at 0.5, so the second correction uses the
                // phase shifted by half a cycle.
                x = (phase < 0.5 ? 1 : -1) + polyBlep(phase, step) - polyBlep(std::fmod(phase + 0.5, 1.0), step);
                break;
            case Wave::Triangle:
                x = 1 - 4 * std::abs(phase - 0.5);
                break;
            case Wave::Saw:
                x = 2 * phase - 1 - polyBlep(phase, step);
                break;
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
        // What the low-pass keeps is subtracted, leaving the highs.
        if (L.highpass.set) x -= hp.run(x, glideAt(L.highpass, L.curve, u));
        double amp = L.gain * env.at(t);
        // Swings the gain between 1 and 1 - depth, starting at 1.
        if (L.tremolo.depth > 0) amp *= 1 - L.tremolo.depth * 0.5 * (1 - std::cos(2 * kPi * L.tremolo.rate * lfoT));
        out[i] += static_cast<float>(x * amp);
        lfoT += dt;
    }
}

}  // namespace tb::test
