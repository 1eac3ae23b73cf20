// A world that was given no ads SDK: every load fails with a plain message, a frame later, and
// the game goes on without ads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "backends/no_ads/no_ads.h"
#include "support/test_world.h"

using namespace tb;
using tb::test::TestWorld;

namespace {

// Checks the backend that installNoAds puts in a world, from single ad objects up to the whole
// game. BareWorld builds the usual test world and then swaps the backend, so the tests reach ads
// through world->ads(). Handlers are attached before load() and frames are run afterwards, because
// failures arrive while frames run and not during the call.
struct BareWorld : TestWorld {
    explicit BareWorld(std::string content = TB_FIXTURES_DIR) : TestWorld(std::move(content)) {
        installNoAds(*world);  // as a program without ads
        ads = nullptr;
    }
};

TEST(NoAds, EveryLoadFailsInTheNextFrameAndNothingShows) {
    BareWorld w;
    AdsSdk& sdk = w.world->ads();
    // Declared before the ads, whose handlers hold references to it, so it is destroyed after
    // them.
    std::vector<std::string> seen;
    bool initialised = false;
    sdk.initialize([&](const InitStatus&) { initialised = true; });
    auto banner = sdk.createBanner("b", AdSize::SmartBanner, AdPosition::Top);
    auto interstitial = sdk.createInterstitial("i");
    auto rewarded = sdk.createRewarded("r");
    banner->events.failedToLoad = [&](AdMessage m) { seen.push_back("banner: " + m); };
    interstitial->events.failedToLoad = [&](AdMessage m) { seen.push_back("interstitial: " + m); };
    rewarded->events.failedToLoad = [&](AdMessage m) { seen.push_back("rewarded: " + m); };
    rewarded->events.failedToShow = [&](AdMessage m) { seen.push_back("show: " + m); };
    banner->load(AdRequest{});
    interstitial->load(AdRequest{});
    rewarded->load(AdRequest{});
    EXPECT_TRUE(seen.empty());  // never from inside the call
    w.frame(2);
    EXPECT_TRUE(initialised);
    const std::string why = kNoAdsMessage;
    // Comparing the whole list also proves that each load reports once, in the order of the calls.
    EXPECT_EQ(seen, (std::vector<std::string>{"banner: " + why, "interstitial: " + why, "rewarded: " + why}));
    EXPECT_FALSE(interstitial->isLoaded());
    EXPECT_FALSE(rewarded->isLoaded());
    seen.clear();
    rewarded->show();
    interstitial->show();
    w.frame(2);
    // One entry for two shows: only the rewarded ad was given a failedToShow handler.
    EXPECT_EQ(seen, (std::vector<std::string>{"show: " + why}));
}

TEST(NoAds, EventsOfDestroyedOrReleasedAdsAndAdsOutlivingTheWorldAreDropped) {
    // Declared outside the block so that the ad outlives the world that made it.
    std::unique_ptr<RewardedAd> kept;
    {
        BareWorld w;
        int failures = 0;
        auto banner = w.world->ads().createBanner("b", AdSize::SmartBanner, AdPosition::Top);
        banner->events.failedToLoad = [&](AdMessage) { ++failures; };
        banner->load(AdRequest{});
        // Here the ad is destroyed while its object lives on; the interstitial below loses the
        // object itself. Both have a load failure pending.
        banner->destroy();
        auto released = w.world->ads().createInterstitial("i");
        released->events.failedToLoad = [&](AdMessage) { ++failures; };
        released->load(AdRequest{});
        released.reset();
        w.frame(2);
        EXPECT_EQ(failures, 0);
        kept = w.world->ads().createRewarded("r");
    }
    // The world is gone by now, so these calls must return without reaching it.
    kept->load(AdRequest{});
    kept->show();
    EXPECT_FALSE(kept->isLoaded());
}

TEST(NoAds, TheGameReachesTheEndingWithoutAnSdk) {
    BareWorld w(TB_CONTENT_DIR);
    registerGame(w.registry);
    registerSceneTable(*w.world);
    w.world->loadSceneNow(0);
    w.seconds(4);
    EXPECT_TRUE(w.logged(std::string("info: HandleFailedToReceiveAd event received with message: ") + kNoAdsMessage));
    w.world->loadSceneNow(7);  // the ending asks for an interstitial
    w.seconds(3);
    EXPECT_EQ(w.world->sceneIndex(), 7);
    // Searching from position 0 matches only a prefix: "info: error:" would pass, "error: x" would
    // not.
    for (const std::string& line : w.lines) EXPECT_EQ(line.rfind("error:", 0), std::string::npos) << line;
}

}  // namespace
