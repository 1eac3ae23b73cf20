#pragma once
// The game's single ad manager, on an object that survives every scene load: it starts the
// ads SDK once per run (retrying while offline), tells it and the mediation partners who the
// ads are for and what consent holds (ad_audience.h), builds every ad request, owns the banner, rotates the
// interstitials and runs the rewarded flow. Callers reach it through `instance`, which may be null in a scene without
// it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_audience.h"
#include "animation/script.h"
#include "seams/ads_sdk.h"

namespace tb {

class MobAdsNetwork : public Script {
public:
    static constexpr const char* kTypeName = "MobAdsNetwork";
    enum class BannerStatus { Show = 0, Hide = 1 };

    static inline MobAdsNetwork* instance = nullptr;
    // Class-level, one of each for the run; they go with the live manager.
    static inline std::unique_ptr<BannerView> bannerView;
    static inline std::unique_ptr<InterstitialAd> interstitial;
    static inline std::unique_ptr<RewardedAd> rewardedAd;
    // Rewarded ads replaced by a newer one: kept, not destroyed, so one still loading or on
    // screen plays out (its reward still counts); they go with the manager.
    static inline std::vector<std::unique_ptr<RewardedAd>> replacedRewardedAds;

    // Settings, from the "ads" block of content/settings.json.
    std::string BannerID = kTestBannerUnit;
    std::string RewardedVideoId = kTestRewardedUnit;
    std::string PackageName;
    std::vector<std::string> InterstitialIds{kTestInterstitialUnit};
    bool bannerUsed = true;
    bool intersitialUsed = true;
    bool rewardedAdUsed = true;
    // Child-directed mode (the "childDirected" setting): see ad_audience.h.
    AdAudience audience;
    std::string storeDeepLink = "market://details?id=";

    // Run-time state.
    BannerStatus statusOfBanner = BannerStatus::Show;
    int interstitialCounter = -1;
    bool initialized = false;
    bool initializedCalled = false;  // a start-up retry is pending
    std::function<void()> successAction, failAction;

    ~MobAdsNetwork() override;
    void resolve() override;  // creation: the first manager stays, later copies go
    void start() override;

    void InitializeAds();
    void showBanner();
    void HideBanner();
    AdRequest CreateAdRequest();
    void RateUs();

    void LoadInterstitial(int id);
    void LoadInterstitial();
    void ShowInterstitial();
    // From a show request that found an ad loaded until the ad closes, and from its opening
    // until it closes.
    bool interstitialAsked = false;
    bool interstitialOpen = false;
    void CreateAndLoadRewardedAd();
    void ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail);
    void RemoveRewardedEvents();

    // Reads the "ads" block of the settings; what it leaves out keeps the defaults above.
    void readSettings();

private:
    Routine InitializeRetry();
    Routine SuccessCalled();
    void HandleInitializationComplete();
    void LoadBanner();
    void HandleAdLoaded();
    void HandleInterstitialFailedToLoad(const std::string& message);
    void HandleInterstitialClosed();
    void HandleRewardedAdFailedToLoad(const std::string& message);
    void HandleRewardedAdFailedToShow(const std::string& message);
    void HandleRewardedAdClosed();
    void AttachInterstitialEvents();
    bool reachable() const;

    bool kept_ = false;
    bool reportedNoIds_ = false;
};

void registerAds(Registry& r);

}  // namespace tb
