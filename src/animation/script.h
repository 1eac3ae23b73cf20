#pragma once
// The base of the game's scripts: the plain verbs a step is written with, so that a step
// reads like its row in the table it came from.
//
//   void HouseDestroy::MachineM() {
//       retire(find("Btn1"));
//       moveTo(find("Cracker"), {.x = -3.7338f, .y = -0.9214f, .time = 0.5f,
//                                .ease = Ease::OutElastic, .onComplete = "MachineD"});
//   }
#include <string_view>

#include "animation/audio_source.h"
#include "animation/particle_system.h"
#include "animation/sprite_animator.h"
#include "core/components.h"
#include "core/world.h"

namespace tb {

class Script : public Component {
protected:
    // Kept out of line: the stages call it over 150 times, and inlined each call would
    // lay the name out in memory for World::find, where this one takes it in two registers on
    // WebAssembly (4 KB less wasm, 1 KB with brotli).
    [[gnu::noinline]] Object& find(std::string_view name) const { return world().find(name); }
    void log(std::string_view text) const { world().log().info(text); }

    // Tweens; the completion goes to this script's object unless the request names another.
    void moveTo(Object& o, const Tween& t) { tween(TweenKind::Move, o, t); }
    void scaleTo(Object& o, const Tween& t) { tween(TweenKind::Scale, o, t); }
    void rotateTo(Object& o, const Tween& t) { tween(TweenKind::Rotate, o, t); }
    void stopTweens(Object& o) { world().tweens().stopAll(o.id()); }

    // Hide and show tint the sprite and force its colour to white.
    static void tint(Object& o, Color c) {
        if (auto* s = o.get<Sprite>()) s->color = c;
    }
    static void hide(Object& o) { tint(o, kHidden); }
    static void show(Object& o) { tint(o, kShown); }

    static void playSound(Object& o) {
        if (auto* a = o.get<AudioSource>()) a->play();
    }
    static void stopSound(Object& o) {
        if (auto* a = o.get<AudioSource>()) a->stop();
    }
    static void playParticles(Object& o) {
        if (auto* p = o.get<ParticleSystem>()) p->play();
    }

    void loadScene(int index) { world().loadScene(index); }

private:
    void tween(TweenKind kind, Object& o, const Tween& t) {
        const ObjectId receiver = t.receiver ? t.receiver->id() : object().id();
        world().tweens().add(kind, o, t, receiver);
    }
};

}  // namespace tb
