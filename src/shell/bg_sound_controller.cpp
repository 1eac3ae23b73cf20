/*
 * A starting controller gives way only to another instance in its own world; one from a different
 * world is replaced as the kept copy.
 */
#include "shell/bg_sound_controller.h"

namespace tb {

void BgSoundController::start() {
    if (instance && instance != this && &instance->world() == &world()) {
        if (auto* music = object().get<AudioSource>(); music && music->isPlaying()) music->stop();
        world().destroy(object());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(object());
}

BgSoundController::~BgSoundController() {
    // A duplicate being destroyed must leave the pointer to the surviving copy alone.
    if (instance == this) instance = nullptr;
}

}  // namespace tb
