#include "effects/cues.h"

#include <string>

#include "platform/components.h"

namespace tb {

namespace {

AudioSource& cueSource(World& world, std::string_view clip) {
    const std::string name = "Cue " + std::string(clip);
    Object* host = world.tryFind(name);
    if (!host) host = &world.create(name);
    auto* source = host->get<AudioSource>();
    if (!source) {
        source = &host->add<AudioSource>();
        source->clip = std::string(clip);
    }
    return *source;
}

}  // namespace

void playCue(World& world, std::string_view clip, float volume) { cueSource(world, clip).playOneShot(clip, volume); }

void startCueLoop(World& world, std::string_view clip, float volume) {
    AudioSource& source = cueSource(world, clip);
    source.loop = true;
    source.volume = volume;
    source.play();
}

void stopCueLoop(World& world, std::string_view clip) {
    if (Object* host = world.tryFind("Cue " + std::string(clip)))
        if (auto* source = host->get<AudioSource>(); source && source->isPlaying()) source->stop();
}

}  // namespace tb
