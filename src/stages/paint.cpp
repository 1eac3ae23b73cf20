/*
 * Brings in the brush, lets a finger rub it over "House1" and ends the stage once that layer is
 * clear. BrushD makes the brush draggable when it has landed, and the three drag callbacks then
 * carry the work. Letting go loses no progress, since the fade stays on the layer. The move that
 * finds no alpha left hands the brush to PaintB, whose exit tween leads to NextBtn.
 */
#include "stages/paint.h"

#include "interaction/drag.h"
#include "stages/stages.h"

namespace tb {

namespace {

// Used both by BrushD and by releaseBrush, so the arrow returns to the same spot after each
// release.
constexpr float kArrowAtBrushX = -3.9186f, kArrowAtBrushY = -1.4910f;
constexpr float kArrowOverHouseX = -0.0849f, kArrowOverHouseY = 0.0140f;
constexpr float kFadePerMove = 0.005f;

void pressBrush(Drag& d) {
    if (auto* s = Stage::of<Paint>(d)) s->downArrow(d.world().find("House1"), kArrowOverHouseX, kArrowOverHouseY);
    d.raise();
}

// Every move inside the house fades it a step; the first move that finds it already clear
// ends the painting. Single precision on purpose: from alpha 1 that takes 201 fading moves.
void moveBrush(Drag& d) {
    if (!Drag::fixedWindow(d.object().position(), -2.8f, 3.0f, -2.5f, 2.27f)) return;
    World& w = d.world();
    Sprite* house = w.find("House1").get<Sprite>();
    if (!house) return;
    const float a = house->color.a;
    if (a > 0) {
        w.log().info("Remove");
        house->color = {1, 1, 1, a - kFadePerMove};
        if (auto* s = Stage::of<Paint>(d)) s->swish();
        return;
    }
    Paint* stage = Stage::of<Paint>(d);
    if (!stage) return;
    // Reached once per painting: the drag is handed over before PaintB starts its own tween on the
    // brush.
    Stage::hideArrow(w);
    d.handOver();
    stage->PaintB();
}

void releaseBrush(Drag& d) {
    if (auto* s = Stage::of<Paint>(d)) s->downArrow(d.object(), kArrowAtBrushX, kArrowAtBrushY);
    d.returnBack(false);
}

}  // namespace

void Paint::start() {
    moveTo(find("Brush"),
           {.x = -4.3176f, .y = -2.2589f, .time = 1, .delay = 0.5f, .ease = Ease::OutElastic, .onComplete = "BrushD"});
}

void Paint::BrushD() {
    Object& brush = find("Brush");
    downArrow(brush, kArrowAtBrushX, kArrowAtBrushY);
    brush.add<Drag>();
}

void Paint::PaintB() {
    moveTo(find("Brush"), {.x = -6.6360f, .y = -1.3270f, .time = 1, .ease = Ease::InElastic, .onComplete = "NextBtn"});
}

void Paint::NextBtn() {
    taskDone();
    bringNextButton();
}

void Paint::swish() {
    constexpr double kStrokeSeconds = 0.35;
    // A negative time means no swish yet. After one at 1.0 s, a move at 1.2 s is silent and one at
    // 1.4 s sounds again.
    if (lastSwish_ >= 0 && world().time() - lastSwish_ < kStrokeSeconds) return;
    lastSwish_ = world().time();
    cues().play("brush");
}

void registerPaint(Registry& r) {
    r.add<Paint>()
        .op("BrushD", &Paint::BrushD)
        .op("PaintB", &Paint::PaintB)
        .op("NextBtn", &Paint::NextBtn)
        .op("NextScene", &Paint::NextScene);
}

void addPaintDragRules(DragRules& rules) { rules.set(5, "Brush", {pressBrush, moveBrush, releaseBrush}); }

}  // namespace tb
