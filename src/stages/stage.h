#pragma once
// What every stage script shares: the hand-over to the next scene, the Next button, pointing
// and hiding the arrow, the task-done burst, and offering and retiring a button. Written
// once, called by name, by the steps and by the drag rules alike.
#include <functional>
#include <string>

#include "animation/script.h"
#include "effects/cues.h"
#include "interaction/drag.h"

namespace tb {

// The play order: each stage's NextScene loads the next index of this table.
int nextSceneOf(int sceneIndex);

class Stage : public Script {
public:
    using Family = Stage;
    // Loads the next scene of the play order; bound to the tap on "NextBtn".
    void NextScene();
    // Points "Arrow" at `target`, standing at (pX, pY): it bobs there with a fresh
    // DownArrowEffect. The arrow goes exactly to (pX, pY); `target` only names what it shows,
    // so a player need not work that out from where the arrow stands.
    void downArrow(Object& target, float pX, float pY);
    // What the arrow points at while it shows; null while it is hidden or has pointed at nothing.
    Object* arrowTarget();
    // The same, asked of the stage running in `world`; null in a scene without one.
    static Object* arrowTargetIn(World& world);

    // For the drag rules, which act on the stage from outside it.
    // The stage script S on its host object, which bears the type's name. Null (after the
    // world's own "Object not found" line) in a scene that lacks it, so a rule can do nothing.
    template <class S>
    static S* of(World& world) {
        return world.find(S::kTypeName).template get<S>();
    }
    template <class S>
    static S* of(Drag& drag) {
        return of<S>(drag.world());
    }
    static void hideArrow(World& world) { hide(world.find("Arrow")); }
    // A task is done: "TaskP" bursts and plays its sound.
    static void taskDone(World& world);
    // The sounds played around the steps, from the running stage's own object; nothing is
    // heard in a scene without a stage.
    static Stage* running(World& world);
    static void cue(World& world, std::string_view clip);

protected:
    // Moves "NextBtn" into view, the same request in every stage.
    void bringNextButton();
    void hideArrow() { hideArrow(world()); }
    void taskDone() { taskDone(world()); }
    Cues& cues() { return Cues::of(object()); }
    // Offer: it rocks with a new ButtonEffect and its button goes live.
    void offer(Object& button);
    // Retire: the rocking stops, the button stands straight and goes dead.
    void retire(Object& button);
    static void setButtonEnabled(Object& button, bool on);

private:
    ObjectId arrowTarget_{};
};

// The targets of one stage's building parts, `stem` 1 to `count` ("Piece1".."Piece7").
struct PartTargets {
    std::string stem;
    int count = 0;
    std::string name(int n) const { return stem + std::to_string(n); }
};

// With easy placement on, a part is placed this far off its own target on either axis.
inline constexpr float kEasyPlacementWindow = 0.6f;
// Whether a part at `p` is placed on target `n`: inside the strict target window; or, with
// easy placement on, inside the wide one and nearer its own target than any other, so that a
// part never lands on another part's place.
bool partOnTarget(World& world, Vec3 p, const PartTargets& targets, int n);

// The rule of a building part with a target (house pieces, roof parts, windows): the target
// shows faint while the part is held; on its target (partOnTarget) "TaskP" bursts, the part
// hands over, hides and goes under "Bg", and the target shows in its place; let go elsewhere,
// it goes back and rocks again. `placed` runs after a placement.
DragRule partPlacementRule(PartTargets targets, int n, std::function<void(World&)> placed = {});

}  // namespace tb
