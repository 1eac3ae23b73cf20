/*
 * Gives stages their shared steps: pointing the arrow, offering and retiring buttons, sliding in
 * the next button, and loading whichever scene follows the current one.
 */
#include "shell/stage.h"

#include "effects/effects.h"
#include "interaction/pico_button.h"

namespace tb {

// Play order differs from index order: 1, 8, 4, 9, 3, 2, 5, 6, 7; scene 7 falls to the default and
// yields 0.
int nextSceneOf(int sceneIndex) {
    switch (sceneIndex) {
        case 1: return 8;
        case 8: return 4;
        case 4: return 9;
        case 9: return 3;
        case 3: return 2;
        case 2: return 5;
        case 5: return 6;
        case 6: return 7;
        default: return 0;
    }
}

void Stage::NextScene() { loadScene(nextSceneOf(world().sceneIndex())); }

void Stage::bringNextButton() {
    moveTo(find("NextBtn"), {.x = 3.7861f, .y = 0.6429f, .time = 0.5f, .delay = 0, .ease = Ease::OutElastic});
}

void Stage::downArrow(float pX, float pY) {
    Object& arrow = find("Arrow");
    hide(arrow);
    stopTweens(arrow);
    arrow.remove<DownArrowEffect>();
    arrow.remove<LeftArrowEffect>();
    arrow.setPosition({pX, pY, 0});
    arrow.add<DownArrowEffect>();
    show(arrow);
}

void Stage::setButtonEnabled(Object& button, bool on) {
    if (auto* b = button.get<PicoButton>()) b->setEnabled(on);
}

void Stage::offer(Object& button) {
    button.add<ButtonEffect>();
    setButtonEnabled(button, true);
}

void Stage::retire(Object& button) {
    button.remove<ButtonEffect>();
    stopTweens(button);
    // Stopping the tweens can leave the button tilted mid-swing, so its angle is set back to
    // upright.
    button.setLocalEulerAngles({0, 0, 0});
    setButtonEnabled(button, false);
}

}  // namespace tb
