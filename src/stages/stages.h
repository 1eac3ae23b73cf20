#pragma once
// Every stage script with its drag rules. Each stage source registers its own type, and puts
// its rules into a world's table.
namespace tb {
class DragRules;
class Registry;
void registerHouseDestroy(Registry& r);  // scene 1
void registerDigFilling(Registry& r);    // scene 8
void registerTreeCutting(Registry& r);   // scene 4
void registerWoodPiece(Registry& r);     // scene 9
void registerFramCutting(Registry& r);   // scene 3
void registerHouseMaking(Registry& r);   // scene 2
void registerPaint(Registry& r);         // scene 5
void registerRoof(Registry& r);          // scene 6
void registerFinal(Registry& r);         // scene 7
void registerCelebration(Registry& r);   // scene 7
inline void registerStages(Registry& r) {
    registerHouseDestroy(r);
    registerDigFilling(r);
    registerTreeCutting(r);
    registerWoodPiece(r);
    registerFramCutting(r);
    registerHouseMaking(r);
    registerPaint(r);
    registerRoof(r);
    registerFinal(r);
    registerCelebration(r);
}
void addHouseDestroyDragRules(DragRules& rules);
void addTreeCuttingDragRules(DragRules& rules);
void addFramCuttingDragRules(DragRules& rules);
void addHouseMakingDragRules(DragRules& rules);
void addPaintDragRules(DragRules& rules);
void addRoofDragRules(DragRules& rules);
void addFinalDragRules(DragRules& rules);
inline void addStageDragRules(DragRules& rules) {
    addHouseDestroyDragRules(rules);
    addTreeCuttingDragRules(rules);
    addFramCuttingDragRules(rules);
    addHouseMakingDragRules(rules);
    addPaintDragRules(rules);
    addRoofDragRules(rules);
    addFinalDragRules(rules);
}
}  // namespace tb
