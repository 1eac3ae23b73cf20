#pragma once
// The menu scene of the real game on the headless device, with the simulated ads SDK at
// hand: for the ad manager's and the menu's tests.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ads/mob_ads_network.h"
#include "app/game.h"
#include "support/test_world.h"

namespace tb::test {

struct AdsWorld : TestWorld {
    explicit AdsWorld(bool online = true, std::optional<int> consent = {}, std::string content = TB_CONTENT_DIR)
        : TestWorld(std::move(content)) {
        registerGame(registry);
        registerSceneTable(*world);
        device.setReachable(online);
        if (consent) device.prefs().setInt("ConsentSet", *consent);
        world->loadSceneNow(0);
    }

    void restart() {
        TestWorld::restart();
        registerSceneTable(*world);
        world->loadSceneNow(0);
    }

    MobAdsNetwork& manager() { return *MobAdsNetwork::instance; }
    int count(const std::string& call) const {
        int n = 0;
        for (auto& c : ads->calls()) n += c.call == call;
        return n;
    }
    // The unit of every call of one kind, in order.
    std::vector<std::string> units(const std::string& call) const {
        std::vector<std::string> out;
        for (auto& c : ads->calls())
            if (c.call == call) out.push_back(c.args.value("unit", ""));
        return out;
    }
    int times(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }
};

}  // namespace tb::test
