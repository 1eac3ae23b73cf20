#include "shell/resting_scene.h"

#include "shell/grown_ups.h"
#include "shell/overlay.h"
#include "shell/parental_gate.h"

namespace tb {

namespace {
constexpr const char* kName = "RestingScene";
constexpr int kSort = 250;  // over every stage, under the gate
}  // namespace

bool RestingScene::isOpen(World& world) {
    Object* o = world.tryFind(kName);
    return o && !o->destroyed() && o->activeInHierarchy();
}

bool RestingScene::restInstead(World& world, int next) {
    if (isOpen(world)) return true;
    if (!GrownUps::of(world).timeUp(world)) return false;
    open(world, next);
    return true;
}

RestingScene& RestingScene::open(World& w, int next) {
    Object& root = overlay::root(w, kName, -4);
    auto& rest = root.add<RestingScene>();
    rest.nextScene = next;
    // Drawn larger than the widest and tallest screens, like the day's backdrop.
    Object& sky = overlay::sprite(w, "RestSky", root, "night-sky", {0, 0, 0}, kSort);
    sky.setLocalScale({1.6f, 1.6f, 1});
    Object& ground = overlay::sprite(w, "RestGround", root, "grass-ground", {0, -4.2f, 0}, kSort + 1);
    ground.setLocalScale({1.6f, 1, 1});
    ground.get<Sprite>()->color = {0.35f, 0.42f, 0.6f, 1};
    Object& house = overlay::sprite(w, "RestHouse", root, "house-final", {-0.6f, -0.75f, 0}, kSort + 2);
    house.get<Sprite>()->color = {0.5f, 0.55f, 0.8f, 1};
    Object& corner = overlay::sprite(w, "RestGrownUpsBtn", root, "grown-ups-btn", {5.85f, -3.15f, -0.5f}, kSort + 3);
    overlay::button(corner, root, "GrownUps", 0, {0.9f, 0.9f});
    GrownUps::of(w).setResting(w, true);
    w.log().info("Play time is up: resting");
    return rest;
}

void RestingScene::GrownUps() {
    World& w = world();
    if (ParentalGate::isOpen(w)) return;
    const ObjectId self = object().id();
    ParentalGate::open(w, [&w, self] {
        if (Object* o = w.get(self))
            if (auto* rest = o->get<RestingScene>()) rest->playOn();
    });
}

void RestingScene::playOn() {
    GrownUps::of(world()).setResting(world(), false);
    world().destroy(object());
    world().loadScene(nextScene);
}

void registerRestingScene(Registry& r) { r.add<RestingScene>().op("GrownUps", &RestingScene::GrownUps); }

}  // namespace tb
