#include "app/game.h"

#include "ads/ad_audience.h"
#include "ads/mob_ads_network.h"
#include "animation/animation.h"
#include "backends/no_ads/no_ads.h"
#include "collision/collision.h"
#include "core/world.h"
#include "effects/effects.h"
#include "guidance/guidance.h"
#include "guidance/one_switch.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "scenes/loader.h"
#include "shell/bg_sound_controller.h"
#include "shell/grown_ups.h"
#include "shell/grown_ups_corner.h"
#include "shell/main_menu.h"
#include "shell/parental_gate.h"
#include "shell/resting_scene.h"
#include "stages/stages.h"
#include "tweens/tween.h"

namespace tb {

void registerGame(Registry& r) {
    registerAnimation(r);
    registerEffects(r);
    registerPicoButton(r);
    registerDrag(r);
    r.add<BgSoundController>();
    registerMainMenu(r);
    registerParentalGate(r);
    registerGrownUpsCorner(r);
    registerRestingScene(r);
    registerAds(r);
    registerStages(r);
    registerGuidance(r);
}

void registerSceneTable(World& world) {
    // The indices are fixed: the draggable component picks its rules by them.
    static constexpr const char* kFiles[] = {
        "0-menu.json",     "1-demolition.json", "2-assembly.json", "3-frames.json",  "4-trees.json",
        "5-painting.json", "6-roofing.json",    "7-windows.json",  "8-digging.json", "9-wood.json",
    };
    for (int i = 0; i < 10; ++i) world.setSceneFile(i, kFiles[i]);
    installTweenEngine(world);
    installCollision(world);
    installSceneLoader(world);
    addStageDragRules(DragRules::of(world));
    addHelpingHandDragRules(DragRules::of(world));
    world.state<WayOut>().leave = leaveBehindGate;  // every way out from the ads asks a grown-up
    // A program with ads has installed its SDK by now or replaces this one later.
    if (!world.hasAds()) installNoAds(world);
    GrownUps::install(world);
    OneSwitch::install(world);
}

}  // namespace tb
