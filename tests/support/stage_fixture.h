#pragma once
// One scene of the real game on the headless device, loaded as the game loads it, driven frame
// by frame with the finger in world units: what every stage test stands on.
#include <gtest/gtest.h>

#include <string>

#include "app/game.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "support/test_world.h"

namespace tb::test {

struct StageWorld : TestWorld {
    int bursts = 0;  // "TaskP" particle events: the burst of a finished task

    // The game registered and no scene loaded: for a test that sets state before the load.
    StageWorld() : StageWorld(Audible{false}) {}
    struct Audible {
        bool on = true;
    };
    explicit StageWorld(Audible audible) : TestWorld(TB_CONTENT_DIR, audible.on) {
        registerGame(registry);
        registerSceneTable(*world);
        world->onEffect = [this](const EffectEvent& e) {
            bursts += e.kind == EffectEvent::Kind::Particles && e.name == "TaskP";
        };
    }
    // `settle`: the seconds the scene runs before the test begins, until what it needs has arrived.
    explicit StageWorld(int scene, float settle = 0) : StageWorld() { enter(scene, settle); }
    void enter(int scene, float settle = 0) {
        world->loadSceneNow(scene);
        if (settle > 0) seconds(settle);
    }

    Object& obj(const std::string& name) { return world->find(name); }
    Vec2 at(const std::string& name) {
        const Vec3 p = obj(name).position();
        return {p.x, p.y};
    }
    // A child's tap: down on the object, held for a few frames, up, and time for the button's steps.
    void tap(const std::string& name) {
        press(0, at(name));
        frame(6);
        release(0);
        frame(10);
    }
    // Finger down on the object's centre, then carried so that its centre lies at `to`.
    void carry(const std::string& name, Vec2 to) {
        press(0, at(name));
        move(0, to);
    }
    // A building part is placed once it hangs under "Bg".
    bool placed(const std::string& part) { return obj(part).parent() == &obj("Bg"); }
    bool live(const std::string& button) {
        const PicoButton* b = obj(button).get<PicoButton>();
        return b && b->enabled();
    }
    // The scene's move rule for the object, run as its Drag component runs it. The test puts the
    // object exactly where it wants it first, so that a float edge itself is what is tested.
    void runMoveRule(const std::string& name) {
        const DragRule* rule = DragRules::of(*world).find(world->sceneIndex(), name);
        Drag* drag = obj(name).get<Drag>();
        if (!rule || !rule->move || !drag) {
            ADD_FAILURE() << name << " has no move rule to run in scene " << world->sceneIndex();
            return;
        }
        rule->move(*drag);
    }
};

}  // namespace tb::test
