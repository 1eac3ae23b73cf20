// The mixer: voices by key, two buses with their fades, and a soft limiter on the sum.
#include <algorithm>
#include <cmath>

#include "audio/sound.h"

namespace tb {

namespace {
constexpr size_t kMaxVoices = 64;
constexpr float kLimitCeiling = 0.95f;

float safeVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 4.0f) : 0.0f; }
}  // namespace

Mixer::Mixer() {
    voices_.reserve(kMaxVoices);
    previewed_.reserve(kMaxVoices);
}

void Mixer::play(uint64_t key, const SoundClip* clip, bool loop, float volume, SoundBus bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (v.key == key && !v.oneShot) fadeOut(v);
    if (!clip || !clip->frames()) return;
    if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());
    voices_.push_back(Voice{key, clip, 0, loop, false, safeVolume(volume), bus});
}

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

void Mixer::stop(uint64_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (v.key == key) fadeOut(v);
}

void Mixer::stopAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.clear();
}

int Mixer::voiceCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.fadeLeft < 0; }));
}

void Mixer::setBusGain(SoundBus bus, float gain, float fadeSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    Bus& b = buses_[static_cast<int>(bus)];
    b.target = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    const float samples = std::isfinite(fadeSeconds) && fadeSeconds > 0 ? fadeSeconds * kSampleRate : 1.0f;
    b.step = (b.target - b.gain) / samples;
    if (samples <= 1) b.gain = b.target;
}

float Mixer::busGain(SoundBus bus) {
    std::lock_guard<std::mutex> lock(mutex_);
    return buses_[static_cast<int>(bus)].gain;
}

void Mixer::holdVoicesUntilLanded() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdPending_ = true;
}

void Mixer::land(SoundClip& clip, std::vector<float> samples) {
    std::lock_guard<std::mutex> lock(mutex_);  // the audio thread reads the clips under it
    if (samples.size() == clip.frames()) clip.samples = std::move(samples);
}

void Mixer::render(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    mix(out, frames);
}

void Mixer::preview(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    previewed_.assign(voices_.begin(), voices_.end());  // both have room for every voice
    const Bus buses[2] = {buses_[0], buses_[1]};
    const float envelope = envelope_;
    mix(out, frames);
    voices_.swap(previewed_);
    std::copy(buses, buses + 2, buses_);
    envelope_ = envelope;
}

void Mixer::mix(float* out, int frames) {
    std::fill(out, out + frames, 0.0f);
    // A bus's gain at sample i of this block, on its way through a fade.
    auto gainAt = [](const Bus& bus, int i) {
        if (bus.gain == bus.target) return bus.gain;
        const float g = bus.gain + bus.step * static_cast<float>(i + 1);
        return bus.step > 0 ? std::min(g, bus.target) : std::max(g, bus.target);
    };
    for (Voice& v : voices_) {
        const std::vector<float>& s = v.clip->samples;
        const size_t length = v.clip->frames();
        if (s.empty()) {                         // still being made: silence that keeps its place
            if (v.fadeLeft > 0) v.fadeLeft = 0;  // nothing heard, nothing to fade
            if (holdPending_) continue;          // or waits for it at the start
            const size_t at = v.pos + static_cast<size_t>(frames);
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
                if (v.fadeLeft == 0) break;
                // Smooth at both ends, so the fade adds no corner of its own.
                const float k = static_cast<float>(v.fadeLeft--) / kStopFadeFrames;
                gain *= k * k * (3 - 2 * k);
            }
            out[i] += s[v.pos++] * gain;
        }
    }
    for (Bus& bus : buses_) bus.gain = gainAt(bus, frames - 1);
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
        float target = level > kLimitCeiling ? kLimitCeiling / level : 1.0f;
        envelope_ += (target - envelope_) * (target < envelope_ ? attack : release);
        out[i] = std::clamp(out[i] * envelope_, -1.0f, 1.0f);
    }
}

}  // namespace tb
