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
    // Night above and below the picture, for screens taller than it.
    const struct {
        const char* name;
        float y;
        Color color;
    } fills[] = {{"RestNight", 6, {0.11f, 0.16f, 0.32f, 1}}, {"RestField", -6, {0.16f, 0.27f, 0.15f, 1}}};
    for (const auto& f : fills) {
        Object& fill = overlay::sprite(w, f.name, root, "night-fill", {0, f.y, 0}, kSort);
        fill.setLocalScale({40, 12, 1});
        fill.get<Sprite>()->color = f.color;
    }
    // Low enough that the moon stays whole under the stage's top edge.
    Object& sky = overlay::sprite(w, "RestSky", root, "night-sky", {0, -0.4f, 0}, kSort + 1);
    sky.setLocalScale({1.15f, 1.15f, 1});
    // The ground lies where the day scenes' backdrop lays it, pivoted as there, so the house
    // stands on the same horizon.
    Object& ground = overlay::sprite(w, "RestGround", root, "grass-ground", {0, -3.525f, 0}, kSort + 2);
    ground.setLocalScale({1.25f, 1.25f, 1});
    Sprite& grass = *ground.get<Sprite>();
    grass.collection = "backdrop";
    grass.resolve();
    grass.color = {0.35f, 0.42f, 0.6f, 1};
    // The night covers the whole screen, margins included.
    for (const char* name : {"RestNight", "RestField", "RestSky", "RestGround"})
        w.find(name).get<Sprite>()->scenery = true;
    Object& house = overlay::sprite(w, "RestHouse", root, "house-final", {-0.9f, -0.85f, 0}, kSort + 3);
    house.setLocalScale({0.62f, 0.62f, 1});
    house.get<Sprite>()->color = {0.5f, 0.55f, 0.8f, 1};
    Object& corner = overlay::sprite(w, "RestGrownUpsBtn", root, "grown-ups-btn", {5.85f, -3.15f, -0.5f}, kSort + 4);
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
