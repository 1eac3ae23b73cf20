/*
 * Plays a component's clip through the world's mixer under its own voice key, and judges whether
 * it still sounds from world time and clip length.
 */
#include "animation/audio_source.h"

namespace tb {

uint64_t AudioSource::voiceKey() const { return serial(); }

void AudioSource::start() {
    if (playOnAwake) play();
}

void AudioSource::play() {
    const SoundClip* c = world().sounds().get(clip);
    world().reportEffect(EffectEvent::Kind::Sound, object(), "play");
    startedAt_ = world().time();
    // A missing clip counts as 0 seconds, so isPlaying is false at once unless the source loops.
    length_ = c ? c->seconds() : 0;
    playing_ = true;
    if (c) world().mixer().play(voiceKey(), c, loop, volume, bus());
}

void AudioSource::stop() {
    world().reportEffect(EffectEvent::Kind::Sound, object(), "stop");
    playing_ = false;
    world().mixer().stop(voiceKey());
}

void AudioSource::playOneShot(std::string_view clipName, float volumeScale) {
    world().reportEffect(EffectEvent::Kind::Sound, object(), "once");
    if (const SoundClip* c = world().sounds().get(clipName))
        world().mixer().playOneShot(voiceKey(), c, volume * volumeScale, bus());
}

// A 2 s clip started at 10 s counts until 12 s. One-shots are not counted.
bool AudioSource::isPlaying() const { return playing_ && (loop || world().time() - startedAt_ < length_); }

AudioSource::~AudioSource() {
    if (playing_ && attached()) object().world().mixer().stop(voiceKey());
}

}  // namespace tb
