#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"
#include "support/ads_world.h"
#include "support/scenario_trace.h"

using namespace tb;
using nlohmann::json;
using tb::test::AdsWorld;

namespace {

std::vector<json> play(const std::string& script, RunOptions o = {}) {
    o.contentDir = TB_CONTENT_DIR;
    o.scene = 0;
    return test::runLines(script, o);
}

std::vector<json> adsCalls(const std::vector<json>& lines, const std::string& call = "") {
    std::vector<json> out;
    for (auto& l : lines)
        if (l["type"] == "ads" && (call.empty() || l["call"] == call)) out.push_back(l);
    return out;
}

bool logged(const std::vector<json>& lines, const std::string& text) {
    for (auto& l : lines)
        if (l["type"] == "log" && l["text"] == text) return true;
    return false;
}

// ------------------------------------------------------------ start-up and consent

TEST(AdsManager, StoredConsentReachesPartnersAndEveryRequest) {
    // Only a stored 1 is consent; no answer at all is treated as no consent.
    const struct {
        std::optional<int> stored;
        bool consent;
    } cases[] = {{1, true}, {0, false}, {7, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        RunOptions o;
        if (c.stored) o.prefs.emplace_back("ConsentSet", *c.stored);
        const auto lines = play("wait 2.5\n", o);
        const auto calls = adsCalls(lines);
        const std::string label = c.stored ? std::to_string(*c.stored) : "absent";
        ASSERT_GE(calls.size(), 6u) << label;
        // The four partners in their order, then initialisation and the pause option.
        const std::vector<std::pair<std::string, json>> expected = {
            {"partner1.dataUse", c.consent ? "behavioural" : "non-behavioural"},
            {"partner2.userConsent", c.consent},
            {"partner3.consentMetadata", c.consent},
            {"partner4.gdprRequired", c.consent},
            {"partner4.consentString", c.consent ? "1" : "0"},
        };
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(calls[i]["call"], expected[i].first) << label;
            EXPECT_EQ(calls[i]["args"]["value"], expected[i].second) << label << " " << expected[i].first;
        }
        EXPECT_EQ(calls[5]["call"], "initialize") << label;
        EXPECT_EQ(calls[6]["call"], "setPauseAppWhileFullScreen") << label;
        int loads = 0;
        for (auto& l : calls) {
            const std::string name = l["call"];
            if (name.size() < 5 || name.compare(name.size() - 5, 5, ".load") != 0) continue;
            ++loads;
            EXPECT_EQ(l["args"]["keywords"], json::array({"game"})) << label << " " << name;
            const json npa = c.consent ? json::object() : json{{"npa", "1"}};
            EXPECT_EQ(l["args"]["extras"], npa) << label << " " << name;
            EXPECT_EQ(l["args"]["childDirected"], true) << name;
            EXPECT_EQ(l["args"]["maxContentRating"], "general") << name;
        }
        EXPECT_EQ(loads, 3) << label;  // interstitial, banner, rewarded
    }
}

TEST(AdsManager, OfflineStartRetriesEveryFiveSecondsAndInitialisesOnceOnline) {
    RunOptions o;
    o.offline = true;
    const auto lines = play(test::scenarioText("menu-offline.txt"), o);
    const auto init = adsCalls(lines, "initialize");
    ASSERT_EQ(init.size(), 1u);
    // Online from 12 s: the retry pending since 10 s fires at 15 s, not before.
    EXPECT_NEAR(init[0]["t"].get<double>(), 15.0, 0.05);
    EXPECT_EQ(adsCalls(lines)[0]["call"], "partner1.dataUse");
    EXPECT_GT(adsCalls(lines)[0]["t"].get<double>(), 14.9);  // nothing reached the SDK while offline
    EXPECT_TRUE(logged(lines, "HandleAdLoaded event received"));
    EXPECT_EQ(adsCalls(lines, "banner.create").size(), 1u);
}

TEST(AdsManager, RetriesWhileOfflineKeepAtMostOnePending) {
    AdsWorld w(false);
    w.frame();  // the menu asks for initialisation
    const size_t routines = w.world->routineCount();
    for (int i = 0; i < 3; ++i) w.manager().InitializeAds();
    EXPECT_EQ(w.world->routineCount(), routines);
    EXPECT_TRUE(w.manager().initializedCalled);
    w.seconds(5.05f);
    // The retry ran, found the device still offline and is pending again.
    EXPECT_TRUE(w.manager().initializedCalled);
    EXPECT_EQ(w.count("initialize"), 0);
    w.device.setReachable(true);
    w.seconds(5.05f);
    EXPECT_EQ(w.count("initialize"), 1);
    EXPECT_FALSE(w.manager().initializedCalled);
}

// ------------------------------------------------------------ banner and a second visit

TEST(AdsManager, HideBeforeInitialisationHidesTheBannerThatLoadsLater) {
    AdsWorld w;
    w.frame();
    w.manager().HideBanner();
    w.manager().showBanner();  // not initialised: changes nothing, not even the status
    EXPECT_EQ(w.manager().statusOfBanner, MobAdsNetwork::BannerStatus::Hide);
    EXPECT_EQ(w.count("banner.create"), 0);
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: HandleAdLoaded event received"));
    EXPECT_EQ(w.count("banner.hide"), 1);
    EXPECT_FALSE(w.ads->bannerVisible());
    w.manager().showBanner();
    EXPECT_TRUE(w.ads->bannerVisible());
    EXPECT_EQ(w.manager().statusOfBanner, MobAdsNetwork::BannerStatus::Show);
}

TEST(AdsManager, SecondVisitToTheMenuAsksForTheBannerAndKeepsTheFirstManager) {
    AdsWorld w;
    w.seconds(2.5f);
    MobAdsNetwork* first = &w.manager();
    ASSERT_TRUE(first->initialized);
    first->HideBanner();
    const int packageLines = w.times("info: Package Name IS :com.tinybuilder.game");
    w.world->loadSceneNow(0);  // as the ending's Home does
    w.frame(2);
    EXPECT_EQ(MobAdsNetwork::instance, first);
    int managers = 0;
    w.world->forEachObject([&](Object& o) { managers += o.get<MobAdsNetwork>() != nullptr; });
    EXPECT_EQ(managers, 1);
    EXPECT_EQ(w.count("initialize"), 1);
    EXPECT_EQ(w.count("banner.create"), 1);
    EXPECT_EQ(w.count("banner.show"), 1);  // the menu asked for the banner: it undid the hide
    EXPECT_TRUE(w.ads->bannerVisible());
    EXPECT_EQ(w.times("info: Package Name IS :com.tinybuilder.game"), packageLines);  // the copy never started
    EXPECT_EQ(first->interstitialCounter, 0);
}

TEST(AdsManager, FailedBannerIsLoggedAndNeverReloaded) {
    AdsWorld w;
    w.ads->setFill(SimulatedAds::Format::Banner, false, "No fill here");
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: HandleFailedToReceiveAd event received with message: No fill here"));
    w.manager().showBanner();
    EXPECT_EQ(w.count("banner.create"), 1);
    EXPECT_FALSE(w.ads->bannerVisible());
}

// ------------------------------------------------------------ interstitials

TEST(AdsManager, InterstitialsRotateOverThreeIdsAndWrap) {
    AdsWorld w;
    w.seconds(2.5f);
    for (int i = 0; i < 3; ++i) {
        w.manager().ShowInterstitial();
        ASSERT_TRUE(w.ads->fullScreenShowing()) << i;
        w.frame();
        ASSERT_TRUE(w.ads->closeFullScreen());
        w.seconds(1.5f);  // closed, the next id loads
    }
    EXPECT_EQ(w.units("interstitial.create"), (std::vector<std::string>{"test/interstitial-1", "test/interstitial-2",
                                                                        "test/interstitial-3", "test/interstitial-1"}));
    EXPECT_EQ(w.units("interstitial.show"),
              (std::vector<std::string>{"test/interstitial-1", "test/interstitial-2", "test/interstitial-3"}));
    EXPECT_EQ(w.times("info: HandleInterstitialOpened event received"), 3);
    EXPECT_EQ(w.times("info: HandleInterstitialClosed event received"), 3);
    EXPECT_EQ(w.times("info: HandleInterstitialLoaded event received"), 4);
}

TEST(AdsManager, FailedInterstitialMovesOnToTheNextIdOnTheNextShow) {
    AdsWorld w;
    w.ads->setFill(SimulatedAds::Format::Interstitial, false, "No fill");
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: HandleInterstitialFailedToLoad event received with message: No fill"));
    w.ads->setFill(SimulatedAds::Format::Interstitial, true);
    w.seconds(3);  // a failed load is not retried by itself
    EXPECT_EQ(w.units("interstitial.create").size(), 1u);
    w.manager().ShowInterstitial();  // loads id 1 and shows nothing
    EXPECT_FALSE(w.ads->fullScreenShowing());
    EXPECT_EQ(w.units("interstitial.create").back(), "test/interstitial-2");
    w.seconds(1.5f);
    w.manager().ShowInterstitial();
    EXPECT_TRUE(w.ads->fullScreenShowing());
    EXPECT_EQ(w.units("interstitial.show"), std::vector<std::string>{"test/interstitial-2"});
}

TEST(AdsManager, ShowInterstitialDoesNothingOfflineOrBeforeInitialisation) {
    AdsWorld w;
    w.frame();
    w.manager().ShowInterstitial();  // not initialised yet
    EXPECT_EQ(w.count("interstitial.create"), 0);
    w.ads->setFill(SimulatedAds::Format::Interstitial, false);
    w.seconds(2.5f);
    w.device.setReachable(false);
    w.manager().ShowInterstitial();
    EXPECT_EQ(w.count("interstitial.create"), 1);
}

TEST(AdsManager, EmptyInterstitialListLoadsNothingAndSaysSoOnce) {
    AdsWorld w;
    w.manager().InterstitialIds.clear();
    w.seconds(2.5f);
    w.manager().ShowInterstitial();
    w.manager().ShowInterstitial();
    EXPECT_EQ(w.count("interstitial.create"), 0);
    EXPECT_EQ(w.times("error: InterstitialIds is empty: no interstitial is loaded"), 1);
    EXPECT_TRUE(w.manager().initialized);  // the banner and the rewarded ad are unaffected
    EXPECT_EQ(w.count("banner.create"), 1);
}

// ------------------------------------------------------------ rewarded

struct Outcome {
    int success = 0, fail = 0;
    uint64_t successFrame = 0;
};

TEST(AdsManager, ShowRewardedAdFailsAtOnceAndLogsOnlyWhenAnUnloadedAdExisted) {
    AdsWorld w;
    w.frame();
    Outcome o;
    // Before initialisation there is no rewarded ad at all: Fail, no load, no line.
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    EXPECT_EQ(o.fail, 1);
    EXPECT_EQ(w.count("rewarded.create"), 0);
    EXPECT_EQ(w.times("info: Rewarded ad is not ready yet"), 0);

    w.ads->setFill(SimulatedAds::Format::Rewarded, false, "Nothing to show");
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: RewardedAdFailedToLoad event received with message: Nothing to show"));
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    EXPECT_EQ(o.fail, 2);
    EXPECT_EQ(w.count("rewarded.create"), 2);  // online and initialised: a new load
    EXPECT_EQ(w.times("info: Rewarded ad is not ready yet"), 1);
    EXPECT_EQ(o.success, 0);
}

TEST(AdsManager, EarnedRewardCallsSuccessOnceAtTheEndOfThatFrame) {
    AdsWorld w;
    w.seconds(2.5f);
    Outcome o;
    w.manager().ShowRewardedAd(
        [&] {
            ++o.success;
            o.successFrame = w.world->frameCount();
        },
        [&] { ++o.fail; });
    ASSERT_TRUE(w.ads->fullScreenShowing());
    w.frame();
    EXPECT_TRUE(w.logged("info: RewardedAdOpening event received"));
    ASSERT_TRUE(w.ads->finishRewarded());
    EXPECT_EQ(o.success, 0);
    w.frame();  // the event arrives in this frame and the callback waits for its end
    EXPECT_EQ(o.success, 1);
    EXPECT_EQ(o.successFrame, w.world->frameCount());
    const int creates = w.count("rewarded.create");
    ASSERT_TRUE(w.ads->closeFullScreen());
    w.frame(3);
    EXPECT_TRUE(w.logged("info: RewardedAdClosed event received"));
    EXPECT_EQ(w.count("rewarded.create"), creates + 1);
    EXPECT_EQ(o.success, 1);
    EXPECT_EQ(o.fail, 0);
}

TEST(AdsManager, ClosingARewardedAdEarlyCallsNeither) {
    AdsWorld w;
    w.seconds(2.5f);
    Outcome o;
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    w.seconds(2);
    ASSERT_TRUE(w.ads->closeFullScreen());
    w.seconds(4);
    EXPECT_EQ(o.success + o.fail, 0);
    EXPECT_TRUE(w.logged("info: RewardedAdClosed event received"));
}

TEST(AdsManager, RewardedAdThatCannotShowReportsFailureAndReloads) {
    AdsWorld w;
    w.seconds(2.5f);
    w.manager().ShowInterstitial();  // a full-screen ad is already up
    Outcome o;
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    EXPECT_EQ(o.fail, 0);
    const int creates = w.count("rewarded.create");
    w.frame();
    EXPECT_EQ(o.fail, 1);
    EXPECT_EQ(w.count("rewarded.create"), creates + 1);
    EXPECT_TRUE(w.logged("info: RewardedAdFailedToShow event received with message: Another ad is showing"));
}

TEST(AdsManager, RateUsOpensTheStoreDeepLinkForThePackage) {
    AdsWorld w;
    w.frame();
    w.manager().RateUs();
    EXPECT_EQ(w.device.openedUrls(), std::vector<std::string>{"market://details?id=com.tinybuilder.game"});
}

}  // namespace
