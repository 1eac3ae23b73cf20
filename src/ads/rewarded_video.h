#pragma once
// One rewarded ad on its own, beside the ad manager: no consent of its own, no callbacks,
// only log lines; who the ads are for still applies (ad_audience.h). The first component to start in a run loads the
// ad; later ones share it, and since nothing reloads it, a run shows it at most once.
#include <memory>
#include <string>

#include "ads/ad_audience.h"
#include "animation/script.h"
#include "seams/ads_sdk.h"

namespace tb {

class RewardedVideo : public Script {
public:
    static constexpr const char* kTypeName = "RewardedVideo";
    enum class ActiveScene { MainMenu = 0, Selection = 1, Level = 2, Gameplay = 3 };

    ActiveScene activeScene = ActiveScene::MainMenu;
    int activeSceneValue = 0;  // as the scene file writes it; read at start

    // Class-level, for the run. A new world is a new run, so the state starts afresh there.
    struct Shared {
        bool read = false;  // the settings
        bool FirstTimeFlag = false;
        std::string unitId = kTestRewardedUnit;
        AdAudience audience;
        std::unique_ptr<RewardedAd> rewardedAd;
    };
    static Shared& shared(World& world);

    void start() override;
    AdRequest CreateAdRequest();
    void CreateAndLoadRewardedAd();
    void ShowRewardedAd();
};

void registerRewardedVideo(Registry& r);

}  // namespace tb
