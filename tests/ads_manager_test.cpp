/*
 * Drives the ads manager through whole scripted runs and through a small world stepped by hand,
 * and checks which calls reach the simulated ad SDK, in what order, and what is logged. The first
 * style filters the trace lines of a run. The second advances frames or seconds between direct
 * calls to the manager and reads counters off the simulator. SDK events reach the manager only
 * when the world moves on, so each step that triggers an event is followed by a frame or more
 * before its effect is checked. Waiting 2.5 seconds is the usual way to get past initialisation
 * and the first loads.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"
#include "shell/parental_gate.h"
#include "support/ads_world.h"
#include "support/edited_content.h"
#include "support/scenario_trace.h"

using namespace tb;
using nlohmann::json;
using tb::test::AdsWorld;

namespace {

// Content directory and scene are overwritten whatever the caller passed; the other options, such
// as offline, go through as given.
std::vector<json> play(const std::string& script, RunOptions o = {}) {
    o.contentDir = TB_CONTENT_DIR;
    o.scene = 0;
    return test::runLines(script, o);
}

// An empty call name keeps every ads line. Trace order is preserved, so element 0 is the first
// thing the SDK was asked.
std::vector<json> adsCalls(const std::vector<json>& lines, const std::string& call = "") {
    std::vector<json> out;
    for (auto& l : lines)
        if (l["type"] == "ads" && (call.empty() || l["call"] == call)) out.push_back(l);
    return out;
}

// Matches the whole text, not a part of it. Trace lines carry the level apart from the text, so no
// "info: " prefix is given here, unlike the checks on AdsWorld.
bool logged(const std::vector<json>& lines, const std::string& text) {
    for (auto& l : lines)
        if (l["type"] == "log" && l["text"] == text) return true;
    return false;
}

// ------------------------------------------------------------ start-up and consent

TEST(AdsManager, ChildDirectedModeOverridesAnyStoredConsentAndOffTheStoredValueDecides) {
    // Mode on: whatever "ConsentSet" holds, nothing is personalised. Mode off (a
    // general-audience build): only a stored 1 personalises the requests, while the partners
    // also count a missing value as consent.
    const struct {
        bool childMode;
        // Empty means the preference is never written, which is a different case from a stored 0.
        std::optional<int> stored;
        // The two differ in one row only: a general-audience build with nothing stored, where the
        // partners are told yes while the requests stay non-personalised.
        bool partnersConsent, personalised;
    } cases[] = {
        {true, 1, false, false}, {true, 0, false, false},  {true, 7, false, false},  {true, std::nullopt, false, false},
        {false, 1, true, true},  {false, 0, false, false}, {false, 7, false, false}, {false, std::nullopt, true, false},
    };
    // Built once outside the loop because all four general-audience cases read its directory.
    test::EditedContent general("tb-ads-general-audience", [](json& s) { s["ads"]["childDirected"] = false; });
    for (const auto& c : cases) {
        RunOptions o;
        o.contentDir = c.childMode ? TB_CONTENT_DIR : general.dir;
        o.scene = 0;
        if (c.stored) o.prefs.emplace_back("ConsentSet", *c.stored);
        // Long enough for initialisation to finish and the three first loads to be requested,
        // which the checks below depend on.
        const auto calls = adsCalls(test::runLines("wait 2.5\n", o));
        const std::string label =
            std::string(c.childMode ? "child " : "general ") + (c.stored ? std::to_string(*c.stored) : "absent");
        // Who the ads are for comes first, then the partners, then initialisation.
        const std::vector<std::pair<std::string, json>> expected = {
            {"requestConfiguration",
             {{"childDirected", c.childMode},
              {"maxContentRating", c.childMode ? "general" : "mature"},
              {"underAgeOfConsent", c.childMode}}},
            {"partner1.childDirected", {{"value", c.childMode}}},
            {"partner2.childDirected", {{"value", c.childMode}}},
            {"partner3.childDirected", {{"value", c.childMode}}},
            {"partner4.childDirected", {{"value", c.childMode}}},
            {"partner1.dataUse", {{"value", c.partnersConsent ? "behavioural" : "non-behavioural"}}},
            {"partner2.userConsent", {{"value", c.partnersConsent}}},
            {"partner3.consentMetadata", {{"value", c.partnersConsent}}},
            // A child-directed app tells the partner that the rules apply and there is no consent.
            {"partner4.gdprRequired", {{"value", c.childMode || c.partnersConsent}}},
            {"partner4.consentString", {{"value", c.partnersConsent ? "1" : "0"}}},
            {"initialize", json::object()},
            {"setPauseAppWhileFullScreen", {{"value", true}}},
        };
        // The list is only the start of the calls, since loads follow it, so more are allowed.
        // Fewer must stop the test, because the loop indexes calls by position.
        ASSERT_GE(calls.size(), expected.size()) << label;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(calls[i]["call"], expected[i].first) << label;
            EXPECT_EQ(calls[i]["args"], expected[i].second) << label << " " << expected[i].first;
        }
        std::vector<std::string> loads;
        for (auto& l : calls) {
            const std::string name = l["call"];
            // The length test comes first because size() - 5 would wrap round for a shorter name.
            // For "banner.load", 11 characters, the comparison starts at 6 and finds ".load";
            // "banner.create" is skipped.
            if (name.size() < 5 || name.compare(name.size() - 5, 5, ".load") != 0) continue;
            loads.push_back(name);
            EXPECT_EQ(l["args"]["keywords"], json::array({"game"})) << label << " " << name;
            // Non-personalised requests carry npa as the string "1"; personalised ones carry no
            // extras at all. With nothing stored in a general-audience build npa is still
            // expected, although the partners count that as consent.
            const json npa = c.personalised ? json::object() : json{{"npa", "1"}};
            EXPECT_EQ(l["args"]["extras"], npa) << label << " " << name;
            EXPECT_EQ(l["args"]["childDirected"], c.childMode) << label << " " << name;
            EXPECT_EQ(l["args"]["underAgeOfConsent"], c.childMode) << label << " " << name;
            EXPECT_EQ(l["args"]["maxContentRating"], c.childMode ? "general" : "mature") << label << " " << name;
        }
        // Comparing the whole list pins the order and also that each format is loaded exactly
        // once.
        EXPECT_EQ(loads, (std::vector<std::string>{"interstitial.load", "banner.load", "rewarded.load"})) << label;
    }
}

TEST(AdsManager, OfflineStartRetriesEveryFiveSecondsAndInitialisesOnceOnline) {
    RunOptions o;
    o.offline = true;
    const auto lines = play(test::scenarioText("menu-offline.txt"), o);
    const auto init = adsCalls(lines, "initialize");
    // Must stop here on failure, as the next check reads element 0.
    ASSERT_EQ(init.size(), 1u);
    // Online from 12 s: the retry pending since 10 s fires at 15 s, not before.
    EXPECT_NEAR(init[0]["t"].get<double>(), 15.0, 0.05);
    EXPECT_EQ(adsCalls(lines)[0]["call"], "requestConfiguration");
    EXPECT_GT(adsCalls(lines)[0]["t"].get<double>(), 14.9);  // nothing reached the SDK while offline
    EXPECT_TRUE(logged(lines, "HandleAdLoaded event received"));
    EXPECT_EQ(adsCalls(lines, "banner.create").size(), 1u);
}

TEST(AdsManager, RetriesWhileOfflineKeepAtMostOnePending) {
    // Starts with the device unreachable, so the menu's request can only leave a retry waiting.
    AdsWorld w(false);
    w.frame();  // the menu asks for initialisation
    // Taken after the first request, so it already includes the pending retry. Three more requests
    // must leave it unchanged, or retries would pile up and each would initialise later.
    const size_t routines = w.world->routineCount();
    for (int i = 0; i < 3; ++i) w.manager().InitializeAds();
    EXPECT_EQ(w.world->routineCount(), routines);
    EXPECT_TRUE(w.manager().initializedCalled);
    // Just past one five-second interval: the first retry has run and the next is not yet due.
    w.seconds(5.05f);
    // The retry ran, found the device still offline and is pending again.
    EXPECT_TRUE(w.manager().initializedCalled);
    EXPECT_EQ(w.count("initialize"), 0);
    w.device.setReachable(true);
    // About 10.1 seconds in all, so the second retry falls inside this wait and finds the device
    // online.
    w.seconds(5.05f);
    EXPECT_EQ(w.count("initialize"), 1);
    // The flag stands while a retry is pending and is down again once initialisation has gone
    // through, unlike in the two checks above.
    EXPECT_FALSE(w.manager().initializedCalled);
}

// ------------------------------------------------------------ banner and a second visit

TEST(AdsManager, HideBeforeInitialisationHidesTheBannerThatLoadsLater) {
    AdsWorld w;
    w.frame();
    // Given before any banner exists, so the request has to be remembered in the status and
    // applied once the banner is there.
    w.manager().HideBanner();
    w.manager().showBanner();  // not initialised: changes nothing, not even the status
    EXPECT_EQ(w.manager().statusOfBanner, MobAdsNetwork::BannerStatus::Hide);
    EXPECT_EQ(w.count("banner.create"), 0);
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: HandleAdLoaded event received"));
    // The banner is still created and loaded; the remembered status then hides it.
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
    // Leaves the banner hidden, so that its being visible after the second visit can only come
    // from the menu asking for it.
    first->HideBanner();
    // A baseline: a second manager that got as far as starting would log the line again.
    const int packageLines = w.times("info: Package Name IS :com.tinybuilder.game");
    w.world->loadSceneNow(0);  // as the ending's Home does
    w.frame(2);
    EXPECT_EQ(MobAdsNetwork::instance, first);
    int managers = 0;
    // Adds one for each object carrying the component, so a leftover duplicate would make the
    // total 2.
    w.world->forEachObject([&](Object& o) { managers += o.get<MobAdsNetwork>() != nullptr; });
    EXPECT_EQ(managers, 1);
    EXPECT_EQ(w.count("initialize"), 1);
    // The existing banner is shown again instead of a new one being made.
    EXPECT_EQ(w.count("banner.create"), 1);
    EXPECT_EQ(w.count("banner.show"), 1);  // the menu asked for the banner: it undid the hide
    EXPECT_TRUE(w.ads->bannerVisible());
    EXPECT_EQ(w.times("info: Package Name IS :com.tinybuilder.game"), packageLines);  // the copy never started
    EXPECT_EQ(first->interstitialCounter, 0);
}

TEST(AdsManager, FailedBannerIsLoggedAndNeverReloaded) {
    AdsWorld w;
    // Set before time moves, because the start-up load happens during the wait below.
    w.ads->setFill(SimulatedAds::Format::Banner, false, "No fill here");
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: HandleFailedToReceiveAd event received with message: No fill here"));
    w.manager().showBanner();
    // The one creation is the start-up's; asking to show the banner after the failure adds none.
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
        // Lets the opened event arrive before the ad is closed.
        w.frame();
        ASSERT_TRUE(w.ads->closeFullScreen());
        w.seconds(1.5f);  // closed, the next id loads
    }
    // Four creations for three shows: one at start-up and one after each close. The fourth passes
    // the end of the three ids and takes the first again.
    EXPECT_EQ(w.units("interstitial.create"), (std::vector<std::string>{"test/interstitial-1", "test/interstitial-2",
                                                                        "test/interstitial-3", "test/interstitial-1"}));
    EXPECT_EQ(w.units("interstitial.show"),
              (std::vector<std::string>{"test/interstitial-1", "test/interstitial-2", "test/interstitial-3"}));
    EXPECT_EQ(w.times("info: HandleInterstitialOpened event received"), 3);
    EXPECT_EQ(w.times("info: HandleInterstitialClosed event received"), 3);
    // One more than were opened, since the ad loaded after the last close is never shown.
    EXPECT_EQ(w.times("info: HandleInterstitialLoaded event received"), 4);
}

TEST(AdsManager, FailedInterstitialMovesOnToTheNextIdOnTheNextShow) {
    AdsWorld w;
    w.ads->setFill(SimulatedAds::Format::Interstitial, false, "No fill");
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: HandleInterstitialFailedToLoad event received with message: No fill"));
    // Fill is restored before the wait, so a load that retried by itself would succeed and show up
    // as a second creation.
    w.ads->setFill(SimulatedAds::Format::Interstitial, true);
    w.seconds(3);  // a failed load is not retried by itself
    EXPECT_EQ(w.units("interstitial.create").size(), 1u);
    w.manager().ShowInterstitial();  // loads id 1 and shows nothing
    EXPECT_FALSE(w.ads->fullScreenShowing());
    // Ids are counted from zero, so id 1 is the second in the list.
    EXPECT_EQ(w.units("interstitial.create").back(), "test/interstitial-2");
    w.seconds(1.5f);
    w.manager().ShowInterstitial();
    EXPECT_TRUE(w.ads->fullScreenShowing());
    // The first id failed and was never shown; the second show call finds the second id loaded.
    EXPECT_EQ(w.units("interstitial.show"), std::vector<std::string>{"test/interstitial-2"});
}

TEST(AdsManager, ShowInterstitialDoesNothingOfflineOrBeforeInitialisation) {
    AdsWorld w;
    w.frame();
    w.manager().ShowInterstitial();  // not initialised yet
    EXPECT_EQ(w.count("interstitial.create"), 0);
    // Leaves no loaded interstitial after start-up. Online, a show would then request the next id,
    // so a count that stays at 1 below is due to the device being offline.
    w.ads->setFill(SimulatedAds::Format::Interstitial, false);
    w.seconds(2.5f);
    w.device.setReachable(false);
    w.manager().ShowInterstitial();
    // The single creation is the start-up's own.
    EXPECT_EQ(w.count("interstitial.create"), 1);
}

TEST(AdsManager, EmptyInterstitialListLoadsNothingAndSaysSoOnce) {
    AdsWorld w;
    // Cleared before the first frame, so start-up already meets the empty list.
    w.manager().InterstitialIds.clear();
    w.seconds(2.5f);
    w.manager().ShowInterstitial();
    w.manager().ShowInterstitial();
    EXPECT_EQ(w.count("interstitial.create"), 0);
    // Two shows follow the start-up, yet the line appears once.
    EXPECT_EQ(w.times("error: InterstitialIds is empty: no interstitial is loaded"), 1);
    EXPECT_TRUE(w.manager().initialized);  // the banner and the rewarded ad are unaffected
    EXPECT_EQ(w.count("banner.create"), 1);
}

// ------------------------------------------------------------ rewarded

struct Outcome {
    // Counters and not flags, so that a callback run twice is noticed. The lambdas hold these by
    // reference.
    int success = 0, fail = 0;
    uint64_t successFrame = 0;
};

TEST(AdsManager, ShowRewardedAdFailsAtOnceAndLogsOnlyWhenAnUnloadedAdExisted) {
    AdsWorld w;
    w.frame();
    Outcome o;
    // Before initialisation there is no rewarded ad at all: Fail, no load, no line.
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    // No frame has passed since the call, so failure is reported inside it and not through a later
    // event.
    EXPECT_EQ(o.fail, 1);
    EXPECT_EQ(w.count("rewarded.create"), 0);
    EXPECT_EQ(w.times("info: Rewarded ad is not ready yet"), 0);

    // Start-up will now create a rewarded ad that never becomes loaded, the second of the two
    // cases.
    w.ads->setFill(SimulatedAds::Format::Rewarded, false, "Nothing to show");
    w.seconds(2.5f);
    EXPECT_TRUE(w.logged("info: RewardedAdFailedToLoad event received with message: Nothing to show"));
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    EXPECT_EQ(o.fail, 2);
    // One from start-up and one made by the show call just above.
    EXPECT_EQ(w.count("rewarded.create"), 2);  // online and initialised: a new load
    // Still a single line after two failures: the first call had no ad object to speak of.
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
    // Finishing the ad only raises the event; nothing is called back until the world runs a frame.
    EXPECT_EQ(o.success, 0);
    w.frame();  // the event arrives in this frame and the callback waits for its end
    EXPECT_EQ(o.success, 1);
    // Equal counts mean the callback ran in the frame just stepped, not in a later one.
    EXPECT_EQ(o.successFrame, w.world->frameCount());
    // Taken before closing, so the extra creation below is the reload that closing causes.
    const int creates = w.count("rewarded.create");
    ASSERT_TRUE(w.ads->closeFullScreen());
    w.frame(3);
    EXPECT_TRUE(w.logged("info: RewardedAdClosed event received"));
    EXPECT_EQ(w.count("rewarded.create"), creates + 1);
    // Closing after the reward must not deliver it a second time.
    EXPECT_EQ(o.success, 1);
    EXPECT_EQ(o.fail, 0);
}

TEST(AdsManager, ClosingARewardedAdEarlyCallsNeither) {
    AdsWorld w;
    w.seconds(2.5f);
    Outcome o;
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    w.seconds(2);
    // Closed without finishRewarded, so no reward has been earned.
    ASSERT_TRUE(w.ads->closeFullScreen());
    // Leaves room for a late callback to show itself.
    w.seconds(4);
    // Both only count up, so a sum of zero means neither was called.
    EXPECT_EQ(o.success + o.fail, 0);
    EXPECT_TRUE(w.logged("info: RewardedAdClosed event received"));
}

TEST(AdsManager, RewardedAdThatCannotShowReportsFailureAndReloads) {
    AdsWorld w;
    w.seconds(2.5f);
    w.manager().ShowInterstitial();  // a full-screen ad is already up
    Outcome o;
    w.manager().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
    // The refusal comes back as an event, so unlike the not-loaded case nothing is reported during
    // the call.
    EXPECT_EQ(o.fail, 0);
    // Read before the failure event arrives, so the reload it causes counts as one more.
    const int creates = w.count("rewarded.create");
    w.frame();
    EXPECT_EQ(o.fail, 1);
    EXPECT_EQ(w.count("rewarded.create"), creates + 1);
    EXPECT_TRUE(w.logged("info: RewardedAdFailedToShow event received with message: Another ad is showing"));
}

TEST(AdsManager, SecondStartUpCompletionRunsTheStartUpAgain) {
    // Initialise asked twice while the first is pending: each completion loads afresh.
    AdsWorld w;
    // The menu makes its own request in this frame; the call below is the second.
    w.frame();
    w.manager().InitializeAds();
    w.seconds(2.5f);
    EXPECT_EQ(w.count("initialize"), 2);
    // Both completions load the first id, because the start-up sets the rotation back to the
    // beginning and does not go on to the second.
    EXPECT_EQ(w.units("interstitial.create"), (std::vector<std::string>{"test/interstitial-1", "test/interstitial-1"}));
    // The second interstitial replaces the first, which is destroyed; the banner below goes the
    // same way.
    EXPECT_EQ(w.count("interstitial.destroy"), 1);
    EXPECT_EQ(w.count("banner.create"), 2);
    EXPECT_EQ(w.count("banner.destroy"), 1);
    EXPECT_EQ(w.count("rewarded.create"), 2);
    EXPECT_EQ(w.manager().interstitialCounter, 0);
    EXPECT_TRUE(w.ads->bannerVisible());
}

TEST(AdsManager, RewardedRequestWhileOneIsOnScreenReplacesItAndTheOldOnePlaysOut) {
    AdsWorld w;
    w.seconds(2.5f);
    Outcome first, second;
    w.manager().ShowRewardedAd([&] { ++first.success; }, [&] { ++first.fail; });
    ASSERT_TRUE(w.ads->fullScreenShowing());
    // Asked again while it plays: not loaded (it is showing), so a new one is made and the
    // caller told it failed; the one on screen is replaced, not destroyed.
    w.manager().ShowRewardedAd([&] { ++second.success; }, [&] { ++second.fail; });
    // Told of failure at once, yet the same pair receives the reward further down: its callbacks
    // stay registered after the failure.
    EXPECT_EQ(second.fail, 1);
    EXPECT_EQ(w.count("rewarded.create"), 2);
    w.frame();
    EXPECT_TRUE(w.ads->fullScreenShowing());
    ASSERT_TRUE(w.ads->finishRewarded());
    w.frame(2);
    EXPECT_EQ(second.success, 1);  // the latest pair hears of the reward
    EXPECT_EQ(first.success, 0);
    ASSERT_TRUE(w.ads->closeFullScreen());
    w.frame(2);
    EXPECT_TRUE(w.logged("info: RewardedAdClosed event received"));
    // Start-up made one, the second request another, and closing the ad on screen the third.
    EXPECT_EQ(w.count("rewarded.create"), 3);
}

TEST(AdsManager, EveryAdFlowLeavesTheDeviceAsItFoundIt) {
    // The game keeps nothing about the child: no flow of the ads writes a preference.
    AdsWorld w;
    w.seconds(2.5f);
    w.manager().ShowInterstitial();
    // Leads to the parental gate, which is then closed unanswered, so that path is covered by the
    // preference check too.
    ASSERT_TRUE(w.ads->clickThrough());
    w.frame(2);
    w.world->send(w.world->find("ParentalGate"), "Close");
    w.seconds(1.5f);
    w.manager().ShowRewardedAd([] {}, [] {});
    ASSERT_TRUE(w.ads->finishRewarded());
    w.frame();
    ASSERT_TRUE(w.ads->closeFullScreen());
    w.manager().HideBanner();
    w.manager().showBanner();
    w.seconds(1.5f);
    // Checked once at the end, after interstitial, gate, rewarded and banner have all been used on
    // one device.
    EXPECT_EQ(w.device.memoryPrefs().size(), 0u);
}

// Every way out from the ads waits for the grown-ups: RateUs, and a click-through on a test ad.
TEST(AdsManager, RateUsAndAdClickThroughGoThroughTheGate) {
    const struct {
        const char* what;
        std::string url;
    } cases[] = {{"RateUs", "market://details?id=com.tinybuilder.game"}, {"click-through", SimulatedAds::kLandingUrl}};
    for (const auto& c : cases) {
        AdsWorld w;
        w.seconds(2.5f);
        if (std::string(c.what) == "RateUs") {
            w.manager().RateUs();
        } else {
            w.manager().ShowInterstitial();
            ASSERT_TRUE(w.ads->fullScreenShowing());
            // Asked for while the ad is up, then pressed through the pointer, so the click takes
            // the same way as a real touch.
            const Vec2 at = w.ads->clickThroughPosition();
            w.press(0, at);
            w.release(0);
            EXPECT_FALSE(w.ads->fullScreenShowing()) << c.what;  // the ad closes; nothing leaves yet
        }
        w.frame();
        // Must hold before the gate is looked up, since the result is dereferenced without a
        // check.
        ASSERT_TRUE(ParentalGate::isOpen(*w.world)) << c.what;
        EXPECT_TRUE(w.device.openedUrls().empty()) << c.what;
        ParentalGate& gate = *w.world->find("ParentalGate").get<ParentalGate>();
        // The answer is read off the gate itself and entered one digit a frame.
        for (int digit : gate.answer) {
            w.world->send(gate.object(), "Digit", digit);
            w.frame();
        }
        // Comparing the whole list also shows that the address was opened once only.
        EXPECT_EQ(w.device.openedUrls(), std::vector<std::string>{c.url}) << c.what;
    }
}

}  // namespace
