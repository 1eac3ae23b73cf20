/*
 * Binds the keys that scene files use for sounds, particles and sprite animations to the members
 * of their components, through the registry. Plain values are bound directly with field, while the
 * two structured keys, colors and clips, have readers of their own. Such a reader returns an empty
 * string when it took the value, and otherwise a short text that says what was expected, led by
 * the entry's position or clip name where one entry is at fault.
 */
#include "animation/animation.h"

#include <nlohmann/json.hpp>

#include "animation/audio_source.h"
#include "animation/particle_system.h"
#include "animation/sprite_animator.h"

namespace tb {

void registerAnimation(Registry& r) {
    r.add<AudioSource>()
        .field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("volume", &AudioSource::volume)
        .field("music", &AudioSource::music);
    r.add<ParticleSystem>()
        .field("duration", &ParticleSystem::duration)
        .field("looping", &ParticleSystem::looping)
        .field("burst", &ParticleSystem::burst)
        .field("rate", &ParticleSystem::rate)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("emitRadius", &ParticleSystem::emitRadius)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("speed", &ParticleSystem::speed)
        .field("angle", &ParticleSystem::angle)
        .field("spread", &ParticleSystem::spread)
        .field("gravity", &ParticleSystem::gravity)
        .field("startSize", &ParticleSystem::startSize)
        .field("endSizeScale", &ParticleSystem::endSizeScale)
        .field("endAlpha", &ParticleSystem::endAlpha)
        .field("shape", &ParticleSystem::shapeName)
        .field("sort", &ParticleSystem::sortingOrder)
        .custom("colors", [](ParticleSystem& p, const nlohmann::json& j) -> std::string {
            if (!j.is_array() || j.empty()) return "a non-empty array of colours";
            // Read into a separate list first, so that a bad entry leaves the component's colours
            // as they were. The error names the entry by index: a bad third colour reports "[2]: "
            // and the reason.
            std::vector<Color> out(j.size());
            for (size_t i = 0; i < j.size(); ++i)
                if (auto e = readField(j[i], out[i]); !e.empty()) return "[" + std::to_string(i) + "]: " + e;
            p.colors = std::move(out);
            return {};
        });
    r.add<SpriteAnimator>()
        .field("defaultClip", &SpriteAnimator::defaultClip)
        .field("playOnStart", &SpriteAnimator::playOnStart)
        .custom("clips", [](SpriteAnimator& a, const nlohmann::json& j) -> std::string {
            if (!j.is_object()) return "an object of clips by name";
            // Clips are appended as they are read, so those before a faulty one stay in the list.
            // The default nlohmann object keeps its keys sorted, so clips arrive in name order,
            // not in file order.
            for (auto it = j.begin(); it != j.end(); ++it) {
                const auto& v = it.value();
                SpriteAnimator::Clip clip;
                clip.name = it.key();
                if (!v.is_object() || !v.contains("frames") || !v["frames"].is_array())
                    return it.key() + ": an object with \"frames\": [names]";
                for (auto& f : v["frames"]) {
                    if (!f.is_string()) return it.key() + ".frames: frame names";
                    clip.frames.push_back(f.get<std::string>());
                }
                // The remaining keys are optional: an absent one keeps the default from Clip,
                // which is 12 frames a second, no loop and no sound frame.
                if (v.contains("fps") && !readField(v["fps"], clip.fps).empty()) return it.key() + ".fps: a number";
                if (v.contains("loop") && !readField(v["loop"], clip.loop).empty())
                    return it.key() + ".loop: true or false";
                if (v.contains("soundFrame") && !readField(v["soundFrame"], clip.soundFrame).empty())
                    return it.key() + ".soundFrame: a frame index";
                a.clips.push_back(std::move(clip));
            }
            return {};
        });
}

}  // namespace tb
