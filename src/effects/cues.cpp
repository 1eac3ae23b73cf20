/*
 * Plays one-shot and looping clips through the world's mixer, under voice keys built from this
 * component's serial and the clip's index. Each request is reported to the effect observer before
 * the clip is looked up, so a trace shows it even when the sound bank has no such clip. Loops are
 * remembered by name until stopLoop() or the destructor ends them.
 */
#include "effects/cues.h"

#include <algorithm>

#include "audio/sound.h"

namespace tb {

Cues& Cues::of(Object& host) {
    if (auto* c = host.get<Cues>()) return *c;
    return host.add<Cues>();
}

// Voice keys of their own, apart from the sound sources' (which are component serials).
uint64_t Cues::keyOf(std::string_view clip) {
    auto it = std::find(clips_.begin(), clips_.end(), clip);
    if (it == clips_.end()) it = clips_.insert(clips_.end(), std::string(clip));
    // Bit 63 is set, the serial starts at bit 12 and the index fills the 12 bits below: serial 5
    // with index 2 gives 5 * 4096 + 2 = 20482 under the top bit. Entries never leave clips_, so a
    // clip's key stays the same.
    return (1ull << 63) | (serial() << 12) | static_cast<uint64_t>(it - clips_.begin());
}

void Cues::report(std::string_view clip, std::string_view action) {
    if (!world().onEffect) return;
    const std::string name = "Cue " + std::string(clip);
    // The event only views the local name, so an observer that keeps it must copy it.
    world().onEffect(EffectEvent{EffectEvent::Kind::Sound, name, action});
}

void Cues::play(std::string_view clip, float volume) {
    report(clip, "once");
    if (const SoundClip* c = world().sounds().get(clip)) world().mixer().playOneShot(keyOf(clip), c, volume);
}

void Cues::startLoop(std::string_view clip, float volume) {
    report(clip, "play");
    if (const SoundClip* c = world().sounds().get(clip)) world().mixer().play(keyOf(clip), c, true, volume);
    if (std::find(looping_.begin(), looping_.end(), clip) == looping_.end()) looping_.emplace_back(clip);
}

void Cues::stopLoop(std::string_view clip) {
    auto it = std::find(looping_.begin(), looping_.end(), clip);
    if (it == looping_.end()) return;
    looping_.erase(it);
    report(clip, "stop");
    world().mixer().stop(keyOf(clip));
}

Cues::~Cues() {
    // Both the mixer and the key are reached through the host, so an unattached component stops
    // here.
    if (!attached()) return;
    for (const std::string& clip : looping_) object().world().mixer().stop(keyOf(clip));
}

}  // namespace tb
