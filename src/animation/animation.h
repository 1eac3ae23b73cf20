#pragma once
// The components of this room, as scene files name them: "AudioSource", "ParticleSystem",
// "SpriteAnimator".
namespace tb {
class Registry;
void registerAnimation(Registry& registry);
}  // namespace tb
