#include "stages/house_making.h"

#include <string>

#include "effects/effects.h"
#include "interaction/drag.h"
#include "stages/stages.h"

namespace tb {

namespace {

std::string pieceName(int n) { return "PieceSet" + std::to_string(n); }
std::string targetName(int n) { return "Piece" + std::to_string(n); }

struct FlyIn {
    float x, y, delay;
};
// Pieces 1 to 4 come to rest right of the house, 5 to 7 left of it; the delays stagger them.
constexpr FlyIn kFlyIns[] = {{3.2501f, -2.5092f, 0.5f}, {4.4479f, -0.5172f, 0.6f},  {3.9224f, -0.6164f, 0.7f},
                             {3.3298f, 1.4701f, 0.8f},  {-3.6801f, -0.6871f, 0.9f}, {-3.5903f, -2.3158f, 1.0f},
                             {-3.8633f, 1.3327f, 1.1f}};

// Each piece answers only to its own target.

}  // namespace

void HouseMaking::start() {
    partFirst = true;
    partSecond = true;
    for (int n = 1; n <= 7; ++n) hide(find(targetName(n)));
    for (int n = 1; n <= 7; ++n) {
        const FlyIn& f = kFlyIns[n - 1];
        moveTo(find(pieceName(n)), {.x = f.x,
                                    .y = f.y,
                                    .time = 0.5f,
                                    .delay = f.delay,
                                    .ease = Ease::OutElastic,
                                    .onComplete = n == 7 ? "AlDrags" : nullptr});
    }
}

void HouseMaking::arm(int n) {
    Object& piece = find(pieceName(n));
    piece.add<Drag>();
    piece.add<ButtonEffect>();  // it rocks until the child picks it up
}

void HouseMaking::AlDrags() {
    for (int n = 1; n <= 3; ++n) arm(n);
}

// Placed pieces are the children of "Bg"; each threshold is acted on once.
void HouseMaking::update() {
    const int placed = find("Bg").childCount();
    if (placed == 3 && partFirst) {
        for (int n = 4; n <= 7; ++n) arm(n);
        partFirst = false;
    }
    if (placed == 7 && partSecond) {
        bringNextButton();
        partSecond = false;
    }
}

void registerHouseMaking(Registry& r) {
    r.add<HouseMaking>().op("AlDrags", &HouseMaking::AlDrags).op("NextScene", &HouseMaking::NextScene);
}

void addHouseMakingDragRules(DragRules& rules) {
    const PartTargets targets{"Piece", 7};
    for (int n = 1; n <= 7; ++n) rules.set(2, pieceName(n), partPlacementRule(targets, n));
}

}  // namespace tb
