#pragma once
// What every stage script shares: the hand-over to the next scene, the Next button, pointing
// the arrow, and offering and retiring a button. Written once, called by name.
#include <functional>
#include <string>

#include "interaction/drag.h"
#include "platform/script.h"

namespace tb {

// The play order: each stage's NextScene loads the next index of this table.
int nextSceneOf(int sceneIndex);

class Stage : public Script {
public:
    // Loads the next scene of the play order; bound to the tap on "NextBtn".
    void NextScene();
    // Points "Arrow" at (pX, pY): it bobs there with a fresh DownArrowEffect.
    void downArrow(float pX, float pY);

protected:
    // Moves "NextBtn" into view, the same request in every stage.
    void bringNextButton();
    void hideArrow() { hide(find("Arrow")); }
    // Offer: it rocks with a new ButtonEffect and its button goes live.
    void offer(Object& button);
    // Retire: the rocking stops, the button stands straight and goes dead.
    void retire(Object& button);
    static void setButtonEnabled(Object& button, bool on);
};

// The rule of a building part with a target (house pieces, roof parts, windows): the target
// shows faint while the part is held; inside the target window "TaskP" bursts, the part hands
// over, hides and goes under "Bg", and the target shows in its place; let go elsewhere, it goes
// back and rocks again. `placed` runs after a placement.
DragRule partPlacementRule(std::string target, std::function<void(World&)> placed = {});

}  // namespace tb
