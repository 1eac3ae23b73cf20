#pragma once
// Sounds the game plays around the stages' own steps (a part landing, the brush at work, a
// tap on the scenery). Each recipe plays from an object of its own, "Cue <recipe>", made on first
// use in the running scene, so no scene object gains a component, a trace names the sound, and a
// scene load ends a loop with the rest of the scene.
#include <string_view>

#include "platform/world.h"

namespace tb {

// Plays the recipe once; several may overlap.
void playCue(World& world, std::string_view clip, float volume = 1);
// Starts the recipe as a loop (again from the start if it plays) or stops it.
void startCueLoop(World& world, std::string_view clip, float volume = 1);
void stopCueLoop(World& world, std::string_view clip);

}  // namespace tb
