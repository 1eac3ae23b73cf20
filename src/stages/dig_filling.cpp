// The digging and filling scene: three trucks, called one after the other, prepare the plot.
#include <string>

#include "stages/stage.h"
#include "stages/stages.h"

namespace tb {

// Runs the scene as one chain: a truck's method starts a tween, whose end calls the next step by
// the name in onComplete, until the truck's last step offers the next button. The order is mud
// truck (Btn1), roller (Btn3), cement truck (Btn2), so button numbers don't follow the order of
// play.
class DigFilling : public Stage {
public:
    static constexpr const char* kTypeName = "DigFilling";

    void start() override {
        // Mud and cement start at zero size so that the later scaleTo calls can grow them to 1;
        // the buttons are off until offer turns one on in its turn.
        find("Mud").setLocalScale({0, 0, 0});
        find("Cement").setLocalScale({0, 0, 0});
        tint(find("RollerEffect"), kHidden);
        for (int n = 1; n <= 3; ++n) setButtonEnabled(find("Btn" + std::to_string(n)), false);
        startRoutine(Truck1Al());
    }

    Routine Truck1Al() {
        co_await seconds(0.5f);
        offer(find("Btn1"));
    }

    // ------------------------------------------------------------ the mud truck
    void MudTruck() {
        playEngine("truck");
        // Retired at once, so a second press can't restart the chain while the truck is out.
        retire(find("Btn1"));
        spin("Tyre1", -1080);
        spin("Tyre2", -1080);
        moveTo(find("Truck1"),
               {.x = -5.6f, .y = -1.4f, .time = 4, .delay = 0, .ease = Ease::Linear, .onComplete = "BackRotate"});
    }

    void BackRotate() {
        // The spins loop, so arrival alone would leave the wheels turning under a parked truck.
        stopTweens(find("Tyre1"));
        stopTweens(find("Tyre2"));
        cues().play("tip");
        rotateTo(find("TruckPart1"), {.z = -58.6f, .speed = 10, .ease = Ease::Linear, .onComplete = "MudScale"});
    }

    void MudScale() {
        playParticles(find("MudP"));
        cues().play("mud-splat");
        // The chain hangs on this tween: it ends at 3 s and tips the body back, while the heap,
        // with its 0.2 s delay, ends at 3.2 s and calls nothing.
        scaleTo(find("MudLayer"), {.x = 0.0f, .y = 0.0f, .time = 3, .ease = Ease::Linear, .onComplete = "BackRotate2"});
        // The heap starts a moment after the first mud falls, and is still growing when the
        // body comes down.
        scaleTo(find("Mud"), {.x = 1.0f, .y = 1.0f, .time = 3, .delay = 0.2f, .ease = Ease::Linear});
    }

    void BackRotate2() {
        stopParticles(find("MudP"));
        rotateTo(find("TruckPart1"), {.z = 0.0f, .speed = 10, .ease = Ease::Linear, .onComplete = "TruckBack"});
    }

    void TruckBack() {
        // The task counts as done once the body is level again, before the truck has driven off;
        // the roller and cement truck count theirs after leaving.
        taskDone();
        spin("Tyre1", 1080);
        spin("Tyre2", 1080);
        moveTo(find("Truck1"),
               {.x = -8.08f, .y = -1.4f, .time = 4, .delay = 0, .ease = Ease::Linear, .onComplete = "SecondTruckAl"});
    }

    void SecondTruckAl() {
        stopSound(find("truckreverse"));
        offer(find("Btn3"));
    }

    // ------------------------------------------------------------ the roller
    void RollerTruck() {
        playEngine("roller");
        retire(find("Btn3"));
        spin("Tyre31", 1080);
        spin("Tyre32", 1080);
        moveTo(find("Truck3"),
               {.x = -5.23f, .y = -0.9499f, .time = 4, .delay = 0, .ease = Ease::Linear, .onComplete = "Truck2M"});
    }

    void Truck2M() {
        moveTo(find("Truck3"),
               {.x = 0.37f, .y = -0.9499f, .time = 4, .delay = 0, .ease = Ease::Linear, .onComplete = "Truck2B"});
        startRoutine(MudRoller());
    }

    void Truck2B() {
        spin("Tyre31", -1080);
        spin("Tyre32", -1080);
        moveTo(find("Truck3"),
               {.x = -7.2341f, .y = -1.1439f, .time = 4, .delay = 0, .ease = Ease::Linear, .onComplete = "LastTruck"});
    }

    void LastTruck() {
        stopSound(find("truckreverse"));
        taskDone();
        offer(find("Btn2"));
    }

    // The heap fades into rolled ground in small steps; nothing clamps the heap's alpha, so
    // it may end a hair below zero.
    Routine MudRoller() {
        // The fade begins one second into the roller's crossing. From alpha 0, steps of 0.008 take
        // about 125 rounds, or some 1.25 s of waits at the least; no later step checks that it has
        // finished.
        co_await seconds(1);
        for (;;) {
            const float a = alphaOf(find("RollerEffect"));
            if (a >= 1) break;
            tint(find("RollerEffect"), {1, 1, 1, a + 0.008f});
            tint(find("Mud"), {1, 1, 1, alphaOf(find("Mud")) - 0.008f});
            co_await seconds(0.01f);
        }
    }

    // ------------------------------------------------------------ the cement truck
    void CementTruck() {
        playEngine("cement-truck");
        retire(find("Btn2"));
        spin("Tyre23", -1080);
        moveTo(find("Truck2"),
               {.x = -5.45f, .y = -0.9499f, .time = 4, .delay = 0, .ease = Ease::Linear, .onComplete = "CementScale"});
    }

    void CementScale() {
        stopTweens(find("Tyre23"));
        playParticles(find("PPipe"));
        cues().play("cement-pour");
        // The pour lasts as long as this growth: its end calls TruckBack2, which stops the
        // particles.
        scaleTo(find("Cement"), {.x = 1.0f, .y = 1.0f, .time = 3, .ease = Ease::Linear, .onComplete = "TruckBack2"});
    }

    void TruckBack2() {
        stopParticles(find("PPipe"));
        spin("Tyre23", 1080);
        moveTo(find("Truck2"),
               {.x = -7.69f, .y = -0.9499f, .time = 4, .delay = 0, .ease = Ease::Linear, .onComplete = "BoxBack"});
    }

    void BoxBack() {
        stopSound(find("truckreverse"));
        taskDone();
        moveTo(find("Box"),
               {.x = 6.81f, .y = -0.3649f, .time = 0.5f, .ease = Ease::OutElastic, .onComplete = "NextBtn"});
    }

    void NextBtn() { bringNextButton(); }

private:
    // One source, "truckreverse", sounds every truck; each brings its own engine to it.
    void playEngine(const char* clip) {
        Object& engine = find("truckreverse");
        // The clip is swapped before playing, so the source starts with this truck's engine;
        // SecondTruckAl, LastTruck and BoxBack stop the same object.
        if (auto* a = engine.get<AudioSource>()) a->clip = clip;
        playSound(engine);
    }

    // Each tyre turns while its truck moves; a spin lasts until a stop or the next spin.
    void spin(const char* tyre, float z) {
        rotateTo(find(tyre), {.z = z, .speed = 100, .ease = Ease::Linear, .loop = Loop::Loop});
    }

    static void stopParticles(Object& o) {
        if (auto* p = o.get<ParticleSystem>()) p->stop();
    }

    // An object without a sprite counts as fully opaque; MudRoller relies on this, since a
    // fallback below 1 would keep its loop from ending if RollerEffect had no sprite.
    static float alphaOf(Object& o) {
        const auto* s = o.get<Sprite>();
        return s ? s->color.a : 1;
    }
};

// The onComplete strings above must match these names, so renaming a step means changing both
// places. No tween here names MudTruck, RollerTruck, CementTruck or NextScene: they are entries
// for calls from outside the chain.
void registerDigFilling(Registry& r) {
    r.add<DigFilling>()
        .op("MudTruck", &DigFilling::MudTruck)
        .op("BackRotate", &DigFilling::BackRotate)
        .op("MudScale", &DigFilling::MudScale)
        .op("BackRotate2", &DigFilling::BackRotate2)
        .op("TruckBack", &DigFilling::TruckBack)
        .op("SecondTruckAl", &DigFilling::SecondTruckAl)
        .op("RollerTruck", &DigFilling::RollerTruck)
        .op("Truck2M", &DigFilling::Truck2M)
        .op("Truck2B", &DigFilling::Truck2B)
        .op("LastTruck", &DigFilling::LastTruck)
        .op("CementTruck", &DigFilling::CementTruck)
        .op("CementScale", &DigFilling::CementScale)
        .op("TruckBack2", &DigFilling::TruckBack2)
        .op("BoxBack", &DigFilling::BoxBack)
        .op("NextBtn", &DigFilling::NextBtn)
        .op("NextScene", &DigFilling::NextScene);
}

}  // namespace tb
