#include "stages/final.h"

#include <string>

#include "ads/mob_ads_network.h"
#include "effects/effects.h"
#include "interaction/drag.h"
#include "shell/rate.h"
#include "shell/resting_scene.h"
#include "stages/celebration.h"
#include "stages/stages.h"

namespace tb {

namespace {

constexpr int kScene = 7;
constexpr int kWindows = 5;

std::string windowName(int n) { return "WinS" + std::to_string(n); }
std::string targetName(int n) { return "Win" + std::to_string(n); }

}  // namespace

void Final::start() {
    allWindows = true;
    for (int n = 1; n <= kWindows; ++n) hide(find(targetName(n)));
    const struct {
        float x, y, delay;
        const char* landed;
    } slideIn[kWindows] = {
        // clang-format off
        {1.0785f, -2.3959f, 0.7f, nullptr},
        {0.0421f, -2.5130f, 0.8f, nullptr},
        {2.8551f, -2.4076f, 0.9f, nullptr},
        {3.8022f, -2.4076f, 1.0f, nullptr},
        {2.0915f, -2.5832f, 1.1f, "AlDrags"},
        // clang-format on
    };
    for (int n = 1; n <= kWindows; ++n) {
        const auto& s = slideIn[n - 1];
        moveTo(find(windowName(n)),
               {.x = s.x, .y = s.y, .time = 0.5f, .delay = s.delay, .ease = Ease::OutElastic, .onComplete = s.landed});
    }
}

// All five at once, once the last has landed: the child fits them in any order.
void Final::AlDrags() {
    for (int n = 1; n <= kWindows; ++n) {
        Object& w = find(windowName(n));
        w.add<Drag>();
        w.add<ButtonEffect>();
    }
}

// The placed windows are the children of "Bg", so counting them is the whole bookkeeping.
void Final::update() {
    if (find("Bg").childCount() != kWindows || !allWindows) return;
    moveTo(find("HomeBtn"), {.x = 0.9667f, .y = -2.4571f, .time = 1, .delay = 0.5f, .ease = Ease::OutElastic});
    moveTo(find("ReplayBtn"), {.x = 2.0503f, .y = -2.4571f, .time = 1, .delay = 0.6f, .ease = Ease::OutElastic});
    moveTo(find("RateBtn"), {.x = 3.1303f, .y = -2.4571f, .time = 1, .delay = 0.7f, .ease = Ease::OutElastic});
    allWindows = false;
    // The reward comes in the moment, before any ad can cover the house.
    auto* celebration = object().get<Celebration>();
    if (celebration) celebration->reward();
    // Played straight from this scene (tests, a resumed session) there is no ad manager.
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->ShowInterstitial();
    if (celebration) celebration->begin();
}

void Final::Home() {
    if (!RestingScene::restInstead(world(), 0)) loadScene(0);
}
void Final::Replay() {
    if (!RestingScene::restInstead(world(), 1)) loadScene(1);
}
void Final::Rate() { requestRate(*this); }

void registerFinal(Registry& r) {
    r.add<Final>()
        .op("AlDrags", &Final::AlDrags)
        .op("Home", &Final::Home)
        .op("Replay", &Final::Replay)
        .op("Rate", &Final::Rate)
        .field("allWindows", &Final::allWindows);
}

void addFinalDragRules(DragRules& rules) {
    // Window n tests only its own target; a placed window is never touched again.
    const PartTargets targets{"Win", kWindows};
    for (int n = 1; n <= kWindows; ++n) rules.set(kScene, windowName(n), partPlacementRule(targets, n));
}

}  // namespace tb
