#pragma once
// The ads SDK of a program without ads: it shows nothing, and every load fails with
// kNoAdsMessage in the frame after it was asked for, as a real SDK's failures arrive, so the
// game's own failure paths run and nothing waits for an ad that never comes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "seams/ads_sdk.h"

namespace tb {

class World;

inline constexpr const char* kNoAdsMessage = "No ads SDK is installed";

class NoAds : public AdsSdk {
public:
    explicit NoAds(World& world);
    ~NoAds() override;
    NoAds(const NoAds&) = delete;
    NoAds& operator=(const NoAds&) = delete;

    void setRequestConfiguration(const RequestConfiguration&) override {}
    void setPartnerChildDirected(int, bool) override {}
    void setFirstPartnerDataUse(DataUse) override {}
    void setSecondPartnerUserConsent(bool) override {}
    void setThirdPartnerConsentMetadata(bool) override {}
    void setFourthPartnerGdprRequired(bool) override {}
    void setFourthPartnerConsentString(const std::string&) override {}
    void initialize(std::function<void(const InitStatus&)> done) override;
    void setPauseAppWhileFullScreen(bool) override {}
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size, AdPosition position) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::unique_ptr<RewardedAd> createRewarded(const std::string& unitId) override;

    // The events waiting for the next frame; ad objects hold it weakly, so one that outlives
    // its world is inert.
    struct Queue {
        World& world;
        std::vector<std::pair<uint64_t, std::function<void()>>> pending;  // raised in frame, event
        void raise(std::function<void()> fire);
    };

private:
    void deliver();

    std::shared_ptr<Queue> queue_;
};

// Gives the world an SDK that shows nothing, for a program that has no ads; returns it.
NoAds& installNoAds(World& world);

}  // namespace tb
