/*
 * Holds what the stages share: the scene order, the one arrow, the button states and the rule for
 * placing a dragged part. downArrow remembers the object it points out, and arrowTarget gives it
 * back only while the arrow can be seen. Callers without a stage at hand go through running, and
 * get null or silence if no stage is active.
 */
#include "stages/stage.h"

#include "effects/effects.h"
#include "interaction/pico_button.h"
#include "shell/grown_ups.h"
#include "shell/resting_scene.h"

namespace tb {

// The order of play is not numeric: 1, 8, 4, 9, 3, 2, 5, 6, 7, then 0. Scene 7 and any unlisted
// number fall to the default.
int nextSceneOf(int sceneIndex) {
    switch (sceneIndex) {
        case 1:
            return 8;
        case 8:
            return 4;
        case 4:
            return 9;
        case 9:
            return 3;
        case 3:
            return 2;
        case 2:
            return 5;
        case 5:
            return 6;
        case 6:
            return 7;
        default:
            return 0;
    }
}

void Stage::NextScene() {
    const int next = nextSceneOf(world().sceneIndex());
    if (!RestingScene::restInstead(world(), next)) loadScene(next);
}

void Stage::bringNextButton() {
    cues().play("next");
    moveTo(find("NextBtn"), {.x = 3.7861f, .y = 0.6429f, .time = 0.5f, .delay = 0, .ease = Ease::OutElastic});
}

void Stage::downArrow(Object& target, float pX, float pY) {
    arrowTarget_ = target.id();
    Object& arrow = find("Arrow");
    hide(arrow);
    // Old tweens and effects go before the arrow is placed, or they could carry it off the new
    // spot.
    stopTweens(arrow);
    arrow.remove<DownArrowEffect>();
    arrow.remove<LeftArrowEffect>();
    arrow.setPosition({pX, pY, 0});
    arrow.add<DownArrowEffect>();
    show(arrow);
    cues().play("arrow-pop");
}

Object* Stage::arrowTarget() {
    Object* arrow = world().tryFind("Arrow");
    const Sprite* s = arrow ? arrow->get<Sprite>() : nullptr;
    if (!s || s->color.a <= 0) return nullptr;
    return world().get(arrowTarget_);
}

Stage* Stage::running(World& world) {
    // The first one on an active object, by object slot as a walk over the objects finds it.
    Stage* stage = nullptr;
    for (Component* c : world.family<Stage>()) {
        const Object& o = c->object();
        if (c->removed() || o.destroyed() || !o.activeInHierarchy()) continue;
        // The lowest slot wins, so the answer does not depend on the order of the family list.
        if (!stage || o.id().index < stage->object().id().index) stage = static_cast<Stage*>(c);
    }
    return stage;
}

Object* Stage::arrowTargetIn(World& world) {
    Stage* stage = running(world);
    return stage ? stage->arrowTarget() : nullptr;
}

void Stage::cue(World& world, std::string_view clip) {
    if (Stage* stage = running(world)) stage->cues().play(clip);
}

void Stage::taskDone(World& world) {
    Object& task = world.find("TaskP");
    playParticles(task);
    playSound(task);
}

void Stage::setButtonEnabled(Object& button, bool on) {
    if (auto* b = button.get<PicoButton>()) b->setEnabled(on);
}

void Stage::offer(Object& button) {
    button.add<ButtonEffect>();
    setButtonEnabled(button, true);
}

// The normal window is enough by itself. With easy placement on, the wider window also counts, but
// only if the part's own target is strictly the nearest; a tie is refused. Squared distances
// serve, as they are only compared.
bool partOnTarget(World& world, Vec3 p, const PartTargets& targets, int n) {
    const Vec3 own = world.find(targets.name(n)).position();
    if (Drag::targetWindow(p, own)) return true;
    if (!GrownUpSettings::of(world).easyPlacement) return false;
    if (!Drag::targetWindow(p, own, kEasyPlacementWindow)) return false;
    auto distance2 = [p](Vec3 t) { return (t.x - p.x) * (t.x - p.x) + (t.y - p.y) * (t.y - p.y); };
    const float ownDistance = distance2(own);
    for (int k = 1; k <= targets.count; ++k)
        if (k != n && distance2(world.find(targets.name(k)).position()) <= ownDistance) return false;
    return true;
}

// The callbacks keep the target's name and find the object at each use.
DragRule partPlacementRule(PartTargets targets, int n, std::function<void(World&)> placed) {
    const std::string target = targets.name(n);
    return {
        [target](Drag& d) { d.placementPress(d.world().find(target)); },
        [targets, n, target, placed](Drag& d) {
            World& w = d.world();
            Object& t = w.find(target);
            if (!partOnTarget(w, d.object().position(), targets, n)) return;
            Stage::taskDone(w);
            Stage::cue(w, "place");
            d.handOver();
            Object& part = d.object();
            if (auto* s = part.get<Sprite>()) s->color = kHidden;
            part.setParent(&w.find("Bg"), true);
            // The target is drawn exactly in place, wherever in the window the part was let go.
            if (auto* s = t.get<Sprite>()) s->color = kShown;
            // Called last, so whatever follows finds the part already under "Bg" and the target
            // shown.
            if (placed) placed(w);
        },
        [target](Drag& d) { d.placementRelease(d.world().find(target)); },
    };
}

// The reverse of offer. The rocking is stopped before the angle is zeroed, or the button could be
// left tilted.
void Stage::retire(Object& button) {
    button.remove<ButtonEffect>();
    stopTweens(button);
    button.setLocalEulerAngles({0, 0, 0});
    setButtonEnabled(button, false);
}

}  // namespace tb
