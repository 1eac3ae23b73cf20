/*
 * Runs four roof parts through the same cycle: fly in, arm, drag, place. Two kinds of link drive
 * it: a landing tween calls the matching P1D to P4D by name, and a placed part calls the next step
 * through its drag rule. So a part does not set out until the one before it is in place, and the
 * fourth brings the Next button.
 */
#include "stages/roof.h"

#include <string>

#include "effects/effects.h"
#include "interaction/drag.h"
#include "stages/stages.h"

namespace tb {

namespace {

constexpr int kScene = 6;

std::string partName(int n) { return "PartS" + std::to_string(n); }
std::string targetName(int n) { return "Part" + std::to_string(n); }

}  // namespace

// The landed name must be one of the ops in registerRoof, as it is looked up as text.
void Roof::flyIn(int part, float x, float y, float delay, const char* landed) {
    moveTo(find(partName(part)),
           {.x = x, .y = y, .time = 0.5f, .delay = delay, .ease = Ease::OutElastic, .onComplete = landed});
}

// The part rocks so the child sees it is the one to take, and only now answers a finger.
void Roof::arm(int part) {
    Object& p = find(partName(part));
    p.add<ButtonEffect>();
    p.add<Drag>();
}

void Roof::start() {
    for (int n = 1; n <= 4; ++n) hide(find(targetName(n)));
    flyIn(1, 3.2640f, -2.3820f, 1.1f, "P1D");
}

void Roof::P1D() { arm(1); }
void Roof::SecondP() { flyIn(2, 2.9152f, -2.3620f, 0, "P2D"); }
void Roof::P2D() { arm(2); }
void Roof::ThirdP() { flyIn(3, 1.9958f, -1.6521f, 0, "P3D"); }
void Roof::P3D() { arm(3); }
void Roof::FourP() { flyIn(4, 2.5023f, -2.1025f, 0, "P4D"); }
void Roof::P4D() { arm(4); }
void Roof::NextBtn() { bringNextButton(); }

namespace {

// Part n belongs only to target n; placing it brings in what follows it.
DragRule placementRule(int n, void (Roof::*next)()) {
    // The stage is looked up at the moment of placing, not kept in the rule; if none is found, the
    // part is still placed but nothing follows.
    return partPlacementRule({"Part", 4}, n, [next](World& w) {
        if (auto* roof = Stage::of<Roof>(w)) (roof->*next)();
    });
}

}  // namespace

void registerRoof(Registry& r) {
    r.add<Roof>()
        .op("P1D", &Roof::P1D)
        .op("SecondP", &Roof::SecondP)
        .op("P2D", &Roof::P2D)
        .op("ThirdP", &Roof::ThirdP)
        .op("P3D", &Roof::P3D)
        .op("FourP", &Roof::FourP)
        .op("P4D", &Roof::P4D)
        .op("NextBtn", &Roof::NextBtn)
        .op("NextScene", &Roof::NextScene);
}

// Each part is paired with the step after it: placing part 1 runs SecondP, which flies in part 2.
void addRoofDragRules(DragRules& rules) {
    rules.set(kScene, partName(1), placementRule(1, &Roof::SecondP));
    rules.set(kScene, partName(2), placementRule(2, &Roof::ThirdP));
    rules.set(kScene, partName(3), placementRule(3, &Roof::FourP));
    rules.set(kScene, partName(4), placementRule(4, &Roof::NextBtn));
}

}  // namespace tb
