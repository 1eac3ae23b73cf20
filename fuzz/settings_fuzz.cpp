// settings.json under the menu: the ad manager reads it, and Rate reads it when tapped.
#include "ads/mob_ads_network.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tb::fuzz::ScratchContent content({"settings.json"});
    static tb::fuzz::GameWorld& game = []() -> tb::fuzz::GameWorld& {
        static tb::fuzz::GameWorld g(content.path());
        g.world->loadSceneNow(0);
        g.frames(2);
        return g;
    }();
    content.write("settings.json", data, size);
    if (tb::MobAdsNetwork::instance) tb::MobAdsNetwork::instance->readSettings();
    game.world->send(game.world->find("MainMenu"), "Rate");
    game.frames(2);
    if (tb::Object* gate = game.world->tryFind("ParentalGate")) game.world->destroy(*gate);
    game.frames(1);
    return 0;
}
