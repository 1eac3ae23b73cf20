// The demolition scene: three tools, one after the other, knock the old house down.
#include <initializer_list>
#include <string>

#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "stages/stage.h"
#include "stages/stages.h"

namespace tb {

namespace {

// The cracker's drag rule is filed under this scene number, and nextSceneOf sends the same number
// on to scene 8.
constexpr int kScene = 1;

// An object with no particle system is passed over, and one already playing is left to finish
// instead of being started afresh.
void playOnce(Object& o) {
    if (auto* p = o.get<ParticleSystem>(); p && !p->isPlaying()) p->play();
}

}  // namespace

// The scene runs as a chain of named steps: a tween's onComplete holds the name of the next
// method, looked up among the ops in registerHouseDestroy. The tools never overlap at their start,
// because FirstAl offers "Btn1", SecondBtnAL offers "Btn2" only when the cracker has left, and
// House2ndDest offers "Btn3" after the second blow.
class HouseDestroy final : public Stage {
public:
    static constexpr const char* kTypeName = "HouseDestroy";

    // The buttons start disabled so that offer can open them one by one. Cracks, sparks, bombs and
    // "Dig" start hidden, since later steps show them. The chain begins when the box has slid in
    // and calls FirstAl.
    void start() override {
        for (const char* b : {"Btn1", "Btn2", "Btn3"}) setButtonEnabled(find(b), false);
        hide(find("Dig"));
        for (int n = 1; n <= 6; ++n) hide(find("C" + std::to_string(n)));
        for (int n = 1; n <= 3; ++n) {
            hide(find("Sp" + std::to_string(n)));
            hide(find("Bomb" + std::to_string(n)));
        }
        moveTo(find("Box"),
               {.x = 3.7563f, .y = -0.3649f, .time = 0.5f, .ease = Ease::OutElastic, .onComplete = "FirstAl"});
    }

    // ------------------------------------------------------------ the cracking machine
    void FirstAl() { offer(find("Btn1")); }

    // Retiring the button before the tween starts keeps a second tap from sending the cracker in
    // twice.
    void MachineM() {
        retire(find("Btn1"));
        moveTo(find("Cracker"),
               {.x = -3.7338f, .y = -0.9214f, .time = 0.5f, .ease = Ease::OutElastic, .onComplete = "MachineD"});
    }

    // The Drag is added only on landing, so a finger cannot pull against the tween that brings the
    // cracker in.
    void MachineD() {
        downArrow(find("Cracker"), -3.7523f, 0.1986f);
        find("Cracker").add<Drag>();
    }

    // Reached from the drag rule's move callback, not from a tween. The path and the cracks run
    // side by side on separate clocks: C4 shows at 0.2 s, C5 at 0.6 s and C3 at 1.2 s, while the
    // first leg lasts 1 s, so C3 appears 0.2 s into the leg Machine1st starts. Changing a leg's
    // time means retiming the cracks.
    void MachineWork() {
        Object& cracker = find("Cracker");
        playSound(cracker);
        // A tiny turn at a high rate reads as the machine shaking; nobody ever stops it.
        rotateTo(cracker, {.z = 1.0f, .time = 0.05f, .loop = Loop::Loop, .local = true});
        moveTo(cracker, {.x = 1.52f, .y = -0.9744f, .time = 1, .ease = Ease::Linear, .onComplete = "Machine1st"});
        startRoutine(Crackes());
    }

    void Machine1st() {
        moveTo(find("Cracker"), {.x = 1.52f, .y = 1.04f, .time = 1, .ease = Ease::Linear, .onComplete = "Machine2nd"});
    }

    // The last working leg, right to left along the top. Its cracks come at 0.2, 0.6 and 1.1 s, so
    // C6 appears about 0.1 s after MachineBack has begun.
    void Machine2nd() {
        moveTo(find("Cracker"),
               {.x = -1.75f, .y = 1.04f, .time = 1, .ease = Ease::Linear, .onComplete = "MachineBack"});
        startRoutine(Crackes2());
    }

    // The sound ends with the work, but "Btn2" waits for the 1 s exit to finish.
    void MachineBack() {
        Object& cracker = find("Cracker");
        stopSound(cracker);
        taskDone();
        moveTo(cracker, {.x = -6.3295f, .y = -0.5513f, .time = 1, .ease = Ease::Linear, .onComplete = "SecondBtnAL"});
    }

    void SecondBtnAL() { offer(find("Btn2")); }

    Routine Crackes() {
        co_await seconds(0.2f);
        show(find("C4"));
        co_await seconds(0.4f);
        show(find("C5"));
        co_await seconds(0.6f);
        show(find("C3"));
    }

    Routine Crackes2() {
        co_await seconds(0.2f);
        show(find("C2"));
        co_await seconds(0.4f);
        show(find("C1"));
        co_await seconds(0.5f);
        show(find("C6"));
    }

    // ------------------------------------------------------------ the hammer
    void BallM() {
        retire(find("Btn2"));
        moveTo(find("Hammer"), {.x = -3.68f, .y = 5.2196f, .time = 1, .ease = Ease::Linear, .onComplete = "BallAl"});
    }

    // The hammer is itself a button, enabled only once it hangs in place beside the arrow.
    void BallAl() {
        downArrow(find("Hammer"), -3.6581f, 0.5829f);
        setButtonEnabled(find("Hammer"), true);
    }

    // A blow is two tweens of 0.2 s, out through swing and back through strikeBack, so the house
    // changes about 0.4 s after the press.
    void Hammer1S() { swing("Hammer2R"); }
    void Hammer2R() { strikeBack("House1stDest"); }

    // Hides the cracks that Crackes2 showed, then readies the second blow: swing left the hammer
    // disabled, so it has to be enabled again here.
    void House1stDest() {
        log("123");
        for (const char* c : {"C2", "C1", "C6"}) hide(find(c));
        Object& hammer = find("Hammer");
        playSound(hammer);
        showHouseFrame("house-d1");
        setButtonEnabled(hammer, true);
        downArrow(hammer, -3.6581f, 0.5829f);
        // From now on a press starts the second swing; without this change the press would keep
        // its earlier action and the house would not move on to its next frame.
        if (auto* b = hammer.get<PicoButton>()) b->TouchDown = "Hammer2S";
    }

    void Hammer2S() { swing("Hammer3R"); }
    void Hammer3R() { strikeBack("House2ndDest"); }

    // Hides the cracks that Crackes showed. The hammer stays disabled after its swing, so there is
    // no third blow.
    void House2ndDest() {
        log("456");
        for (const char* c : {"C4", "C5", "C3"}) hide(find(c));
        Object& hammer = find("Hammer");
        playSound(hammer);
        showHouseFrame("house-d2");
        // No onComplete here: the third button is offered at once, while the hammer is still
        // leaving.
        moveTo(hammer, {.x = -6.47f, .y = 5.2196f, .time = 1, .ease = Ease::Linear});
        taskDone();
        offer(find("Btn3"));
    }

    // ------------------------------------------------------------ the bombs
    void BombAl() {
        retire(find("Btn3"));
        for (int n = 1; n <= 3; ++n) {
            show(find("Sp" + std::to_string(n)));
            show(find("Bomb" + std::to_string(n)));
        }
        // No completion here: offering "Btn1" again would let the cracker run a second
        // time while the bombs go off.
        moveTo(find("Box"), {.x = 6.81f, .y = -0.3649f, .time = 0.5f, .ease = Ease::OutElastic});
        cues().startLoop("fuse");
        // The three sparks move together for the same 1 s, so only the last names the next step;
        // naming it on each would run SecondM three times.
        moveTo(find("Sp1"), {.x = 0.4190f, .y = 0.2841f, .time = 1, .ease = Ease::Linear, .local = true});
        moveTo(find("Sp2"), {.x = 0.4049f, .y = 0.3198f, .time = 1, .ease = Ease::Linear, .local = true});
        moveTo(find("Sp3"),
               {.x = 0.4047f, .y = 0.2884f, .time = 1, .ease = Ease::Linear, .local = true, .onComplete = "SecondM"});
    }

    // Second half of the fuse, again with the step named once. With the first half it makes about
    // 2 s from BombAl to Blast, the time the fuse loop sounds.
    void SecondM() {
        moveTo(find("Sp1"), {.x = 0.3098f, .y = 0.1900f, .time = 1, .ease = Ease::Linear, .local = true});
        moveTo(find("Sp2"), {.x = 0.2957f, .y = 0.2257f, .time = 1, .ease = Ease::Linear, .local = true});
        moveTo(find("Sp3"),
               {.x = 0.2955f, .y = 0.1943f, .time = 1, .ease = Ease::Linear, .local = true, .onComplete = "Blast"});
    }

    void Blast() {
        cues().stopLoop("fuse");
        for (int n = 1; n <= 3; ++n) {
            hide(find("Sp" + std::to_string(n)));
            hide(find("Bomb" + std::to_string(n)));
        }
        hide(find("House"));
        // One round for each bomb, so the blast sound on "Bg" is asked for three times.
        for (int n = 1; n <= 3; ++n) {
            const std::string k = std::to_string(n);
            playSound(find("Bg"));
            // The number is joined straight to the stem: round 2 looks for "TrailsWhite2", "Trail
            // White2", "Sparks2" and "Fireball2". The first two differ by a space and are separate
            // names.
            for (const char* stem : {"TrailsWhite", "Trail White", "Sparks", "Fireball"}) playParticles(find(stem + k));
        }
        show(find("Dig"));
        taskDone();
        bringNextButton();
    }

private:
    // The button goes dead first, so a tap during the swing cannot start a second one.
    void swing(const char* then) {
        hideArrow();
        Object& hammer = find("Hammer");
        setButtonEnabled(hammer, false);
        // 348.3 degrees is the same pose as 11.7 degrees short of upright, which strikeBack brings
        // back to 0.
        rotateTo(hammer, {.z = 348.3f, .time = 0.2f, .ease = Ease::Linear, .onComplete = then});
    }

    void strikeBack(const char* then) {
        rotateTo(find("Hammer"), {.z = 0.0f, .time = 0.2f, .ease = Ease::OutBounce, .onComplete = then});
    }

    // The frame is looked up by name on the house's own sprite; a house with no sprite is left as
    // it is.
    void showHouseFrame(const char* frame) {
        if (auto* s = find("House").get<Sprite>()) s->setSprite(s->getSpriteIdByName(frame));
    }
};

// Consumes crack markers as the machine's chisel meets them; each burst of dust is
// started only if it is not already playing.
class CollisionScript : public Script {
public:
    static constexpr const char* kTypeName = "CollisionScript";

    // Whatever enters is destroyed, even if its name is not in the table; the table decides only
    // which dust and log line follow. The dust sits on objects of its own, so it outlives the
    // marker.
    void onTriggerEnter2D(Collider2D& other) override {
        Object& entering = other.object();
        const std::string name = entering.name();  // read before the object goes
        log("Trigger " + object().name());
        log("Trigger " + name);
        world().destroy(entering);
        // A marker's own log line, if it has one, is written once `logAfter` of its bursts
        // have started.
        static const struct {
            const char* marker;
            const char* logLine;
            // Counts calls to playOnce, including one that finds its burst already playing. With 0
            // the line comes before any dust, as for crack1; with 1, crack2 logs after particle 3
            // and before particle 4.
            int logAfter;
            std::initializer_list<int> dust;
        } kBursts[] = {
            // clang-format off
            {"crack1",  "crack1*******", 0, {1, 2}},
            {"crack2",  "crack2",        1, {3, 4, 5}},
            {"crack3",  nullptr,         0, {6}},
            {"crack4",  nullptr,         0, {7, 8}},
            {"crack5",  nullptr,         0, {9}},
            {"crack6",  nullptr,         0, {10, 11, 12}},
            {"crack7",  nullptr,         0, {13, 14}},
            {"crack8",  nullptr,         0, {15}},
            {"crack9",  nullptr,         0, {16}},
            {"crack10", nullptr,         0, {17, 18}},
            {"crack11", nullptr,         0, {19, 20}},
            // clang-format on
        };
        for (const auto& b : kBursts) {
            if (name != b.marker) continue;
            int started = 0;
            auto logAt = [&](int n) {
                if (b.logLine && n == b.logAfter) log(b.logLine);
            };
            // Needed for a count of 0, which the loop below never reaches because it raises the
            // count before asking.
            logAt(started);
            for (int n : b.dust) {
                playOnce(find("crackParticle" + std::to_string(n)));
                logAt(++started);
            }
            // Marker names are unique in the table, so nothing further can match.
            break;
        }
    }
};

// These strings are what onComplete and TouchDown refer to, so a step renamed here must be renamed
// wherever it is named as text. The private helpers are called directly and need no entry.
void registerHouseDestroy(Registry& r) {
    r.add<HouseDestroy>()
        .op("FirstAl", &HouseDestroy::FirstAl)
        .op("MachineM", &HouseDestroy::MachineM)
        .op("MachineD", &HouseDestroy::MachineD)
        .op("MachineWork", &HouseDestroy::MachineWork)
        .op("Machine1st", &HouseDestroy::Machine1st)
        .op("Machine2nd", &HouseDestroy::Machine2nd)
        .op("MachineBack", &HouseDestroy::MachineBack)
        .op("SecondBtnAL", &HouseDestroy::SecondBtnAL)
        .op("BallM", &HouseDestroy::BallM)
        .op("BallAl", &HouseDestroy::BallAl)
        .op("Hammer1S", &HouseDestroy::Hammer1S)
        .op("Hammer2R", &HouseDestroy::Hammer2R)
        .op("House1stDest", &HouseDestroy::House1stDest)
        .op("Hammer2S", &HouseDestroy::Hammer2S)
        .op("Hammer3R", &HouseDestroy::Hammer3R)
        .op("House2ndDest", &HouseDestroy::House2ndDest)
        .op("BombAl", &HouseDestroy::BombAl)
        .op("SecondM", &HouseDestroy::SecondM)
        .op("Blast", &HouseDestroy::Blast)
        .op("NextScene", &HouseDestroy::NextScene);
    r.add<CollisionScript>();
}

// Press points the arrow at the house, move watches for the cracker to reach the window, and
// release puts the arrow back where MachineD had it and sends the cracker home.
void addHouseDestroyDragRules(DragRules& rules) {
    rules.set(kScene, "Cracker",
              {.press =
                   [](Drag& d) {
                       // The spot on the house where the machine must go.
                       if (auto* s = Stage::of<HouseDestroy>(d))
                           s->downArrow(d.world().find("House"), -0.3058f, -0.3099f);
                       d.raise();
                   },
               .move =
                   [](Drag& d) {
                       Object& cracker = d.object();
                       // Outside the window nothing changes and the drag goes on. The stage is
                       // also looked up before anything is altered, so a missing one leaves the
                       // cracker in the finger's hold.
                       if (!Drag::fixedWindow(cracker.localPosition(), -2.68f, 2.25f, -1.61f, 1.47f)) return;
                       HouseDestroy* s = Stage::of<HouseDestroy>(d);
                       if (!s) return;
                       Stage::hideArrow(d.world());
                       d.handOver();
                       // Wherever in the window it was caught, the cracker starts from one spot.
                       // The height -0.9744 is also the y of MachineWork's first leg, so change
                       // the two together.
                       cracker.setLocalPosition({-1.6120f, -0.9744f, 0});
                       s->MachineWork();
                   },
               .release =
                   [](Drag& d) {
                       if (auto* s = Stage::of<HouseDestroy>(d)) s->downArrow(d.object(), -3.7523f, 0.1986f);
                       d.returnBack(false);
                   }});
}

}  // namespace tb
