#include "stages/fram_cutting.h"

#include "ads/mob_ads_network.h"
#include "interaction/drag.h"
#include "shell/game_manager.h"
#include "stages/stages.h"

namespace tb {

namespace {

// Where the cutter parks between cuts and where the arrow points at it.
constexpr float kEntryX = 3.9328f, kEntryY = -0.2428f;  // also the park of cuts 1 and 2
constexpr float kParkX = -3.3414f, kParkY = 0.4271f;    // cuts 3, 4 and 5
constexpr float kExitX = 6.6394f, kExitY = -0.3295f;
constexpr float kHomeArrowRightX = 4.1163f, kHomeArrowRightY = 1.1583f;
constexpr float kHomeArrowLeftX = -3.3198f, kHomeArrowLeftY = 1.7741f;

// What the drag rules need of each cut. Zones and start points are in the cutter's local
// coordinates, which are its world ones: the cutter sits at the scene root.
struct Cut {
    bool GameManager::*flag;
    float homeX, homeY;  // the arrow over the parked cutter
    float hintX, hintY;  // the arrow over the start zone while the cutter is held
    const char* piece;   // what the cut frees, the outline the hint arrow shows
    float xmin, xmax, ymin, ymax;
    float startX, startY;
    void (FramCutting::*step)();
};

const Cut kCuts[] = {
    {&GameManager::Cutter1, kHomeArrowRightX, kHomeArrowRightY, -2.7303f, 1.2952f, "Piece3", -3.68f, -1.57f, -0.61f,
     2.5f, -2.2101f, -0.1778f, &FramCutting::FirstCutter},
    {&GameManager::Cutter2, kHomeArrowRightX, kHomeArrowRightY, -0.5f, 1.24f, "Piece2", -2.14f, 0.95f, -0.55f, 2.31f,
     0.4050f, -0.1598f, &FramCutting::SecondCutter},
    {&GameManager::Cutter3, kHomeArrowLeftX, kHomeArrowLeftY, 1.7601f, -1.0875f, "Piece4", 0.03f, 4.0f, -2.8f, 0.07f,
     0.2819f, -2.4702f, &FramCutting::ThirdCutter},
    {&GameManager::Cutter4, kHomeArrowLeftX, kHomeArrowLeftY, -1.97f, -1.09f, "Piece5", -3.48f, -0.24f, -2.96f, -0.03f,
     -3.1270f, -2.3371f, &FramCutting::FourCutter},
    {&GameManager::Cutter5, kHomeArrowLeftX, kHomeArrowLeftY, 2.0104f, 0.9677f, "Piece1", 0.52f, 3.78f, -0.54f, 2.27f,
     0.8334f, -0.0801f, &FramCutting::FiveCutter},
};

// Each pass does something only for the armed cut; at most one flag is ever set.
void pressCutter(Drag& d) {
    for (const Cut& c : kCuts) {
        if (!(GameManager::Instance().*c.flag)) continue;
        if (auto* s = Stage::of<FramCutting>(d)) s->downArrow(d.world().find(c.piece), c.hintX, c.hintY);
        d.raise();
    }
}

// The cut starts at the first move that lands inside the zone, with the finger still down.
void moveCutter(Drag& d) {
    Object& cutter = d.object();
    for (const Cut& c : kCuts) {
        if (!Drag::fixedWindow(cutter.localPosition(), c.xmin, c.xmax, c.ymin, c.ymax)) continue;
        bool& armed = GameManager::Instance().*c.flag;
        if (!armed) continue;
        FramCutting* stage = Stage::of<FramCutting>(d);
        if (!stage) return;
        Stage::hideArrow(d.world());
        d.handOver();
        if (auto* s = cutter.get<Sprite>()) s->setSprite("ari");
        cutter.setLocalPosition({c.startX, c.startY, 0});
        (stage->*c.step)();
        armed = false;
    }
}

void releaseCutter(Drag& d) {
    for (const Cut& c : kCuts) {
        if (!(GameManager::Instance().*c.flag)) continue;
        if (auto* s = Stage::of<FramCutting>(d)) s->downArrow(d.object(), c.homeX, c.homeY);
        d.returnBack(false);
    }
}

}  // namespace

void FramCutting::start() {
    // The ad manager lives in the menu scene; loaded on its own, this stage simply has none.
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->ShowInterstitial();
    GameManager& gm = GameManager::Instance();
    gm.Cutter1 = gm.Cutter2 = gm.Cutter3 = gm.Cutter4 = gm.Cutter5 = false;
    moveTo(find("Cutter"), {.x = kEntryX, .y = kEntryY, .time = 1, .ease = Ease::OutElastic, .onComplete = "CutterD"});
}

void FramCutting::arm(bool& flag, float arrowX, float arrowY) {
    Object& cutter = find("Cutter");
    downArrow(cutter, arrowX, arrowY);
    flag = true;
    cutter.add<Drag>();  // records the park position and the drawing order it now has
}

void FramCutting::CutterD() { arm(GameManager::Instance().Cutter1, kHomeArrowRightX, kHomeArrowRightY); }
void FramCutting::SecondD() { arm(GameManager::Instance().Cutter2, kHomeArrowRightX, kHomeArrowRightY); }
void FramCutting::ThirdD() { arm(GameManager::Instance().Cutter3, kHomeArrowLeftX, kHomeArrowLeftY); }
void FramCutting::FourD() { arm(GameManager::Instance().Cutter4, kHomeArrowLeftX, kHomeArrowLeftY); }
void FramCutting::FiveD() { arm(GameManager::Instance().Cutter5, kHomeArrowLeftX, kHomeArrowLeftY); }

// The cutter always travels along its own up axis, so each run first turns it to the edge.
void FramCutting::run(float x, float y, const char* next) {
    moveTo(find("Cutter"), {.x = x, .y = y, .time = 1, .ease = Ease::Linear, .onComplete = next});
}

void FramCutting::turnAndRun(float rotation, float x, float y, const char* next) {
    find("Cutter").setLocalEulerAngles({0, 0, rotation});
    run(x, y, next);
}

// Cut 1: a rectangle, counter-clockwise from its lower right corner.
void FramCutting::FirstCutter() {
    playSound(find("Cutter"));
    run(-2.2101f, 1.8f, "First1Cutter");
}
void FramCutting::First1Cutter() { turnAndRun(90, -3.24f, 1.8f, "First2Cutter"); }
void FramCutting::First2Cutter() { turnAndRun(180, -3.24f, -0.26f, "First3Cutter"); }
void FramCutting::First3Cutter() { turnAndRun(-90, -2.39f, -0.26f, "FirstCutterBack"); }

// Cut 2: a rectangle, counter-clockwise.
void FramCutting::SecondCutter() {
    playSound(find("Cutter"));
    run(0.4050f, 1.8f, "Second1Cutter");
}
void FramCutting::Second1Cutter() { turnAndRun(90, -1.72f, 1.8f, "Second2Cutter"); }
void FramCutting::Second2Cutter() { turnAndRun(180, -1.72f, -0.17f, "Second3Cutter"); }
void FramCutting::Second3Cutter() { turnAndRun(-90, 0.37f, -0.17f, "SecnondCutterBack"); }

// Cut 3: a rectangle, clockwise.
void FramCutting::ThirdCutter() {
    playSound(find("Cutter"));
    run(0.2819f, -0.38f, "Third1Cutter");
}
void FramCutting::Third1Cutter() { turnAndRun(-90, 3.22f, -0.38f, "Third2Cutter"); }
void FramCutting::Third2Cutter() { turnAndRun(180, 3.22f, -2.45f, "Third3Cutter"); }
void FramCutting::Third3Cutter() { turnAndRun(90, 0.26f, -2.45f, "ThirdCutterBack"); }

// Cuts 4 and 5: triangles, up-right, down-right, then left along the base.
void FramCutting::FourCutter() {
    playSound(find("Cutter"));
    turnAndRun(331.77f, -2.08f, -0.39f, "Four1Cutter");
}
void FramCutting::Four1Cutter() { turnAndRun(210.45f, -0.7296f, -2.4223f, "Four2Cutter"); }
void FramCutting::Four2Cutter() { turnAndRun(90, -3.21f, -2.42f, "FourCutterBack"); }

void FramCutting::FiveCutter() {
    playSound(find("Cutter"));
    turnAndRun(331.77f, 1.94f, 1.97f, "Five1Cutter");
}
void FramCutting::Five1Cutter() { turnAndRun(210.45f, 3.26f, -0.27f, "Five2Cutter"); }
void FramCutting::Five2Cutter() { turnAndRun(90, 0.73f, -0.27f, "FiveCutterBack"); }

void FramCutting::finish(const char* piece, float pieceX, float pieceY, float cutterX, float cutterY,
                         const char* next) {
    Object& cutter = find("Cutter");
    stopSound(cutter);
    taskDone();
    cutter.setLocalEulerAngles({0, 0, 0});
    if (auto* s = cutter.get<Sprite>()) s->setSprite("side");
    Object& p = find(piece);
    if (auto* s = p.get<Sprite>()) s->sortingOrder = 10;
    moveTo(p, {.x = pieceX, .y = pieceY, .time = 1, .ease = Ease::Linear});
    moveTo(cutter, {.x = cutterX, .y = cutterY, .time = 1, .ease = Ease::InElastic, .onComplete = next});
}

void FramCutting::FirstCutterBack() { finish("Piece3", -5.8873f, 0.794f, kEntryX, kEntryY, "SecondD"); }
void FramCutting::SecnondCutterBack() { finish("Piece2", -0.9566f, 4.8754f, kParkX, kParkY, "ThirdD"); }
void FramCutting::ThirdCutterBack() { finish("Piece4", 1.7465f, -4.7546f, kParkX, kParkY, "FourD"); }
void FramCutting::FourCutterBack() { finish("Piece5", -2.3033f, -4.6836f, kParkX, kParkY, "FiveD"); }
void FramCutting::FiveCutterBack() { finish("Piece1", 2.1436f, 5.367f, kExitX, kExitY, "NextBtn"); }

void FramCutting::NextBtn() { bringNextButton(); }

void registerFramCutting(Registry& r) {
    r.add<FramCutting>()
        .op("CutterD", &FramCutting::CutterD)
        .op("SecondD", &FramCutting::SecondD)
        .op("ThirdD", &FramCutting::ThirdD)
        .op("FourD", &FramCutting::FourD)
        .op("FiveD", &FramCutting::FiveD)
        .op("FirstCutter", &FramCutting::FirstCutter)
        .op("SecondCutter", &FramCutting::SecondCutter)
        .op("ThirdCutter", &FramCutting::ThirdCutter)
        .op("FourCutter", &FramCutting::FourCutter)
        .op("FiveCutter", &FramCutting::FiveCutter)
        .op("First1Cutter", &FramCutting::First1Cutter)
        .op("First2Cutter", &FramCutting::First2Cutter)
        .op("First3Cutter", &FramCutting::First3Cutter)
        .op("Second1Cutter", &FramCutting::Second1Cutter)
        .op("Second2Cutter", &FramCutting::Second2Cutter)
        .op("Second3Cutter", &FramCutting::Second3Cutter)
        .op("Third1Cutter", &FramCutting::Third1Cutter)
        .op("Third2Cutter", &FramCutting::Third2Cutter)
        .op("Third3Cutter", &FramCutting::Third3Cutter)
        .op("Four1Cutter", &FramCutting::Four1Cutter)
        .op("Four2Cutter", &FramCutting::Four2Cutter)
        .op("Five1Cutter", &FramCutting::Five1Cutter)
        .op("Five2Cutter", &FramCutting::Five2Cutter)
        .op("FirstCutterBack", &FramCutting::FirstCutterBack)
        .op("SecnondCutterBack", &FramCutting::SecnondCutterBack)
        .op("ThirdCutterBack", &FramCutting::ThirdCutterBack)
        .op("FourCutterBack", &FramCutting::FourCutterBack)
        .op("FiveCutterBack", &FramCutting::FiveCutterBack)
        .op("NextBtn", &FramCutting::NextBtn)
        .op("NextScene", &FramCutting::NextScene);
}

void addFramCuttingDragRules(DragRules& rules) { rules.set(3, "Cutter", {pressCutter, moveCutter, releaseCutter}); }

}  // namespace tb
