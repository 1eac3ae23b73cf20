// The tree-cutting scene: the child drags the saw onto two trees, one after the other.
#include "interaction/drag.h"
#include "shell/game_manager.h"
#include "stages/stage.h"
#include "stages/stages.h"

namespace tb {

namespace {

constexpr int kScene = 4;

}  // namespace

class TreeCutting final : public Stage {
public:
    static constexpr const char* kTypeName = "TreeCutting";

    void start() override {
        // A replay must not find a cut armed from the last run.
        GameManager::Instance().tree1 = false;
        GameManager::Instance().tree2 = false;
        moveTo(find("Cutter"), {.x = -2.8426f,
                                .y = -0.0799f,
                                .time = 1,
                                .delay = 0.5f,
                                .ease = Ease::OutElastic,
                                .onComplete = "Cutter1stD"});
    }

    void Cutter1stD() {
        Object& cutter = find("Cutter");
        downArrow(cutter, -3.3140f, 0.9537f);
        GameManager::Instance().tree1 = true;
        cutter.add<Drag>();
    }

    // ------------------------------------------------------------ the first tree
    void secondTreeCut() {
        moveTo(find("Cutter"),
               {.x = 2.677f, .y = 0.031f, .time = 1, .ease = Ease::Linear, .local = true, .onComplete = "TC2nd"});
    }

    void TC2nd() {
        startChips();
        moveTo(find("Cutter"),
               {.x = 2.661f, .y = 0.328f, .time = 4, .ease = Ease::Linear, .local = true, .onComplete = "SecondTR"});
    }

    void SecondTR() {
        Object& cutter = endCut();
        cues().play("tree-fall");
        moveTo(find("Tree3"), {.x = 10.3f, .y = -2.36f, .time = 1, .ease = Ease::Linear});
        // Armed again where it stands: a release in the second drag comes back here.
        cutter.add<Drag>();
        GameManager::Instance().tree2 = true;
        downArrow(cutter, 2.3360f, 1.0501f);
    }

    // ------------------------------------------------------------ the second tree
    void thirdTreeCut() {
        moveTo(find("Cutter"),
               {.x = -0.7767f, .y = -0.0731f, .time = 1, .ease = Ease::Linear, .local = true, .onComplete = "TC3rd"});
    }

    void TC3rd() {
        startChips();
        moveTo(find("Cutter"),
               {.x = -0.9258f, .y = 0.1125f, .time = 4, .ease = Ease::Linear, .local = true, .onComplete = "ThirdTR"});
    }

    void ThirdTR() {
        Object& cutter = endCut();
        cues().play("tree-fall");
        moveTo(find("Tree2"), {.x = 10.3f, .y = -2.36f, .time = 1, .ease = Ease::Linear});
        moveTo(cutter, {.x = -6.2029f, .y = 0.4591f, .time = 1, .ease = Ease::Linear, .onComplete = "nextBtn"});
    }

    void nextBtn() { bringNextButton(); }

private:
    void startChips() {
        Object& chips = find("WoodParticle");
        if (auto* p = chips.get<ParticleSystem>()) {
            p->sortingOrder = 50;
            p->play();
        }
    }

    // The cut is done: chips stop, the success burst plays, the saw falls quiet and straight.
    Object& endCut() {
        if (auto* p = find("WoodParticle").get<ParticleSystem>()) p->stop();
        taskDone();
        Object& cutter = find("Cutter");
        stopTweens(cutter);
        stopSound(cutter);
        cutter.setLocalEulerAngles({0, 0, 0});
        return cutter;
    }
};

namespace {

// The two cuts, tried in this order by the saw's one rule; each is guarded by its own flag.
struct Cut {
    bool GameManager::*flag;
    const char* tree;  // where the saw must go: the arrow shows it while the saw is held
    Vec2 dropArrow;
    float xmin, xmax, ymin, ymax;
    Vec3 handOver;
    int sort;
    void (TreeCutting::*step)();
    Vec2 restArrow;
};

const Cut kCuts[] = {
    {&GameManager::tree1,
     "Tree3",
     {2.5239f, 0.7167f},
     1.908f,
     3.434f,
     -0.398f,
     0.87f,
     {2.679f, -0.003f, 0},
     6,
     &TreeCutting::secondTreeCut,
     {-3.3140f, 0.9537f}},
    {&GameManager::tree2,
     "Tree2",
     {-0.9823f, 0.7170f},
     -1.91f,
     -0.02f,
     -0.37f,
     0.81f,
     {-0.7660f, -0.1760f, 0},
     7,
     &TreeCutting::thirdTreeCut,
     {2.3360f, 1.0501f}},
};

void pressSaw(Drag& d) {
    for (const Cut& c : kCuts) {
        if (!(GameManager::Instance().*c.flag)) continue;
        TreeCutting* stage = Stage::of<TreeCutting>(d);
        if (!stage) return;
        Object& saw = d.object();
        d.raise();
        if (auto* a = saw.get<AudioSource>()) a->play();
        stage->downArrow(d.world().find(c.tree), c.dropArrow.x, c.dropArrow.y);
        d.world().tweens().add(TweenKind::Rotate, saw,
                               {.z = 3.0f, .speed = 1000, .ease = Ease::Linear, .loop = Loop::PingPong},
                               stage->object().id());
    }
}

// The first cut clears its flag at its hand-over while the second's is still false, so one
// move never runs both.
void moveSaw(Drag& d) {
    for (const Cut& c : kCuts) {
        Object& saw = d.object();
        if (!Drag::fixedWindow(saw.position(), c.xmin, c.xmax, c.ymin, c.ymax)) continue;
        if (!(GameManager::Instance().*c.flag)) continue;
        TreeCutting* stage = Stage::of<TreeCutting>(d);
        if (!stage) return;
        Stage::hideArrow(d.world());
        d.handOver();
        saw.setLocalPosition(c.handOver);
        if (auto* s = saw.get<Sprite>()) s->sortingOrder = c.sort;
        (stage->*c.step)();
        GameManager::Instance().*c.flag = false;
    }
}

void releaseSaw(Drag& d) {
    for (const Cut& c : kCuts) {
        if (!(GameManager::Instance().*c.flag)) continue;
        Object& saw = d.object();
        d.world().tweens().stopAll(saw.id());
        saw.setLocalEulerAngles({0, 0, 0});
        if (auto* a = saw.get<AudioSource>()) a->stop();
        if (auto* s = Stage::of<TreeCutting>(d)) s->downArrow(saw, c.restArrow.x, c.restArrow.y);
        d.returnBack(false);
    }
}

}  // namespace

void registerTreeCutting(Registry& r) {
    r.add<TreeCutting>()
        .op("Cutter1stD", &TreeCutting::Cutter1stD)
        .op("secondTreeCut", &TreeCutting::secondTreeCut)
        .op("TC2nd", &TreeCutting::TC2nd)
        .op("SecondTR", &TreeCutting::SecondTR)
        .op("thirdTreeCut", &TreeCutting::thirdTreeCut)
        .op("TC3rd", &TreeCutting::TC3rd)
        .op("ThirdTR", &TreeCutting::ThirdTR)
        .op("nextBtn", &TreeCutting::nextBtn)
        .op("NextScene", &TreeCutting::NextScene);
}

void addTreeCuttingDragRules(DragRules& rules) { rules.set(kScene, "Cutter", {pressSaw, moveSaw, releaseSaw}); }

}  // namespace tb
