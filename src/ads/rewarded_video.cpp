#include "ads/rewarded_video.h"

#include <nlohmann/json.hpp>

#include "content/settings.h"

namespace tb {

RewardedVideo::Shared& RewardedVideo::shared(World& world) {
    Shared& s = world.state<Shared>();
    if (!s.read) {
        s.read = true;
        // The unit is a setting: "rewardedVideo": {"unitId": ...} in content/settings.json.
        s.audience = AdAudience::fromSettings(world);
        const auto j = readSettings(world.content());
        if (j.is_object())
            if (auto v = j.find("rewardedVideo"); v != j.end() && v->is_object())
                if (auto u = v->find("unitId"); u != v->end() && u->is_string()) s.unitId = u->get<std::string>();
    }
    return s;
}

void RewardedVideo::start() {
    activeScene = static_cast<ActiveScene>(activeSceneValue);
    Shared& s = shared(world());
    if (s.FirstTimeFlag) return;
    s.FirstTimeFlag = true;
    invoke("CreateAndLoadRewardedAd", 1.0f);
}

AdRequest RewardedVideo::CreateAdRequest() {
    // This component reads no consent of its own; the audience still decides.
    return shared(world()).audience.request(true);
}

void RewardedVideo::CreateAndLoadRewardedAd() {
    Shared& s = shared(world());
    // In a scene without the ad manager the SDK hears who the ads are for from here, and
    // the game stops under the ad as it does under the manager's.
    s.audience.prepareSdk(world());
    world().ads().setPauseAppWhileFullScreen(true);
    s.rewardedAd = world().ads().createRewarded(s.unitId);
    // The ad outlives this component (later scenes share it): the handlers hold only the
    // world's log and the screen this component sat on.
    Log* out = &world().log();
    const ActiveScene scene = activeScene;
    RewardedEvents& e = s.rewardedAd->events;
    e.loaded = [out] { out->info("RewardedAdLoaded event received"); };
    e.failedToLoad = [out](const std::string& m) {
        out->info("RewardedAdFailedToLoad event received with message: " + m);
    };
    e.opening = [out] { out->info("RewardedAdOpening event received"); };
    e.failedToShow = [out](const std::string& m) {
        out->info("RewardedAdFailedToShow event received with message: " + m);
    };
    e.earnedReward = [out, scene](const Reward&) {
        switch (scene) {
            case ActiveScene::MainMenu:
                out->info("onSuccess: MM");
                break;
            case ActiveScene::Selection:
                out->info("onSuccess: SS");
                break;
            case ActiveScene::Level:
                out->info("onSuccess: LS");
                break;
            case ActiveScene::Gameplay:
                out->info("onSuccess: GP");
                break;
        }
    };
    e.closed = [out] { out->info("RewardedAdClosed event received"); };
    s.rewardedAd->load(CreateAdRequest());
}

void RewardedVideo::ShowRewardedAd() {
    Shared& s = shared(world());
    if (!s.rewardedAd) return;
    if (s.rewardedAd->isLoaded())
        s.rewardedAd->show();
    else
        log("Rewarded ad is not ready yet");
}

void registerRewardedVideo(Registry& r) {
    r.add<RewardedVideo>()
        .field("activeScene", &RewardedVideo::activeSceneValue)
        .op("CreateAndLoadRewardedAd", &RewardedVideo::CreateAndLoadRewardedAd)
        .op("ShowRewardedAd", &RewardedVideo::ShowRewardedAd);
}

}  // namespace tb
