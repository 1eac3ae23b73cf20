#pragma once
// The ads SDK of the desktop, web and headless builds: no network and no real ads. It
// initialises after a set delay, fills or fails each load after a set delay, and shows its
// ads as plainly marked test ads: a strip across the top for the banner, and a panel over
// the whole game for the full-screen formats, with a close control after five seconds and,
// as real ones have, a click-through button, which closes the ad and hands its link to the
// game (never opening it itself). A tap on the banner goes nowhere. A rewarded test ad grants
// its reward when it has been watched to the end (the same five seconds). While a full-screen ad is up it takes every
// pointer and the back key, and, if the game asked for it, game time stands still.
//
// Every call the game makes is recorded, with its arguments, for tests and the trace. The
// program that wants it installs it (installSimulatedAds) and hands its AdsTestControl side
// to the player.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "seams/ads_sdk.h"
#include "seams/ads_test_control.h"
#include "seams/device.h"

namespace tb {

class World;
struct PointerEvent;

class SimulatedAds : public AdsSdk, public AdsTestControl {
public:
    static constexpr double kCloseAfter = 5;      // seconds of real time before the close control shows
    static constexpr float kBannerHeight = 0.5f;  // world units, across the whole width
    static constexpr float kCloseSize = 1.0f;
    static constexpr const char* kLandingUrl = "https://example.com/test-ad";

    explicit SimulatedAds(World& world);
    ~SimulatedAds() override;
    SimulatedAds(const SimulatedAds&) = delete;
    SimulatedAds& operator=(const SimulatedAds&) = delete;

    void setRequestConfiguration(const RequestConfiguration& configuration) override;
    void setPartnerChildDirected(int partner, bool childDirected) override;
    void setFirstPartnerDataUse(DataUse use) override;
    void setSecondPartnerUserConsent(bool consent) override;
    void setThirdPartnerConsentMetadata(bool consent) override;
    void setFourthPartnerGdprRequired(bool required) override;
    void setFourthPartnerConsentString(const std::string& consent) override;
    void initialize(std::function<void(const InitStatus&)> done) override;
    void setPauseAppWhileFullScreen(bool pause) override;
    std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size, AdPosition position) override;
    std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) override;
    std::unique_ptr<RewardedAd> createRewarded(const std::string& unitId) override;

    void setInitDelay(double seconds) override { initDelay_ = seconds; }
    void setFill(Format f, bool fills, std::string message = "No fill") override;
    void setLoadDelay(Format f, double seconds) override;
    bool closeFullScreen() override;
    bool finishRewarded() override;
    bool clickThrough() override;
    bool fullScreenShowing() const override { return fullScreen_ != 0; }
    bool closeShown() const override { return fullScreen_ != 0 && closeShown_; }
    // The top right corner of the view, for players that tap it rather than press back.
    Vec2 closeControlPosition() const override {
        const Vec2 c = viewCenter(), h = halfView();
        return {c.x + h.x - 0.75f, c.y + h.y - 0.75f};
    }
    // The click-through button: low on the panel, in the middle.
    static constexpr Vec2 kClickSize{3.2f, 0.8f};
    Vec2 clickThroughPosition() const {
        const Vec2 c = viewCenter(), h = halfView();
        return {c.x, c.y - h.y + 1.2f};
    }

    const std::vector<Call>& calls() const { return calls_; }
    bool initialized() const { return initialized_; }
    bool bannerVisible() const;

    // For the ad objects below; not for the game.
    struct Ad;
    void record(std::string call, nlohmann::json args);
    void forget(Ad& ad);
    void load(Ad& ad, const AdRequest& request);
    void showFullScreen(Ad& ad);
    void leaveScreen(Ad& ad);
    void raise(uint64_t ad, std::function<void(Ad&)> fire);

private:
    struct Behaviour {
        bool fills = true;
        std::string message = "No fill";
        double delay = 1;
    };
    Behaviour& behaviour(Format f) { return behaviour_[static_cast<int>(f)]; }
    void tick();
    void deliver();
    void finishLoad(Ad& ad);
    void endFullScreen(bool closedByViewer);
    void drawOverlay(DrawList& list);
    bool takesPress(const PointerEvent& e);
    bool takesBack();
    Vec2 halfView() const;
    Vec2 viewCenter() const;

    struct Pending {
        uint64_t raisedInFrame;
        uint64_t ad;  // 0: not tied to an ad object
        std::function<void(Ad&)> fire;
        std::function<void()> plain;
    };

    World& world_;
    std::vector<Call> calls_;
    std::vector<Pending> queue_;
    std::map<uint64_t, Ad*> live_;  // ordered, so loads that end together report in creation order
    uint64_t nextAd_ = 1;
    Behaviour behaviour_[3];
    double initDelay_ = 1;
    bool initStarted_ = false, initialized_ = false;
    double initAt_ = 0;
    std::vector<std::function<void(const InitStatus&)>> initWaiting_;
    bool pauseWhileFullScreen_ = false;
    bool pausedByAd_ = false;
    uint64_t fullScreen_ = 0;  // the ad on screen
    double shownAt_ = 0;
    bool closeShown_ = false, rewardEnded_ = false;
    std::string countdown_;  // drawn text must outlive the frame's draw list
};

// Makes a simulated SDK the world's own and returns it; it lives as long as the world keeps it.
SimulatedAds& installSimulatedAds(World& world);

}  // namespace tb
