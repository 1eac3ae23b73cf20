#include <gtest/gtest.h>

#include "ads/ads_calling_demo.h"
#include "ads/rewarded_video.h"
#include "support/ads_world.h"

using namespace tb;
using tb::test::AdsWorld;
using tb::test::TestWorld;

namespace {

struct VideoWorld : TestWorld {
    VideoWorld() { registerGame(registry); }
    RewardedVideo& place(const std::string& name, int screen) {
        auto& v = world->create(name).add<RewardedVideo>();
        v.activeSceneValue = screen;
        return v;
    }
    int creates() const {
        int n = 0;
        for (auto& c : ads->calls()) n += c.call == "rewarded.create";
        return n;
    }
};

TEST(RewardedVideo, OnlyTheFirstToStartLoadsOneSecondLaterAndLaterOnesShareIt) {
    VideoWorld w;
    RewardedVideo& first = w.place("VideoA", 2);
    w.frame();
    first.ShowRewardedAd();  // within the first second: no ad object yet, nothing happens
    EXPECT_TRUE(w.ads->calls().empty());
    EXPECT_TRUE(w.lines.empty());
    w.seconds(0.9f);
    EXPECT_EQ(w.creates(), 0);
    w.seconds(0.2f);
    ASSERT_EQ(w.creates(), 1);
    // No ad manager in this world: the component itself tells the SDK who the ads are for
    // before its ad exists, and its request is child-directed and non-personalised.
    std::vector<std::string> calls;
    for (auto& c : w.ads->calls()) calls.push_back(c.call);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"requestConfiguration", "partner1.childDirected", "partner2.childDirected",
                                        "partner3.childDirected", "partner4.childDirected",
                                        "setPauseAppWhileFullScreen", "rewarded.create", "rewarded.load"}));
    EXPECT_EQ(w.ads->calls()[0].args["childDirected"], true);
    const nlohmann::json& request = w.ads->calls().back().args;
    EXPECT_EQ(request["extras"], (nlohmann::json{{"npa", "1"}}));
    EXPECT_EQ(request["childDirected"], true);
    EXPECT_EQ(request["underAgeOfConsent"], true);
    EXPECT_EQ(request["maxContentRating"], "general");

    RewardedVideo& later = w.place("VideoB", 0);
    w.seconds(2);
    EXPECT_EQ(w.creates(), 1);
    EXPECT_TRUE(w.logged("info: RewardedAdLoaded event received"));

    later.ShowRewardedAd();  // the shared ad; its lines speak for the screen that loaded it
    ASSERT_TRUE(w.ads->fullScreenShowing());
    const double gameTime = w.world->time();
    w.seconds(1);
    EXPECT_EQ(w.world->time(), gameTime);  // the game stands still under the ad
    w.seconds(5.1f);
    EXPECT_TRUE(w.logged("info: onSuccess: LS"));
    w.ads->closeFullScreen();
    w.frame();
    EXPECT_TRUE(w.logged("info: RewardedAdClosed event received"));
    // Nothing reloads it: every later press says so.
    later.ShowRewardedAd();
    first.ShowRewardedAd();
    int notReady = 0;
    for (auto& l : w.lines) notReady += l == "info: Rewarded ad is not ready yet";
    EXPECT_EQ(notReady, 2);
    EXPECT_EQ(w.creates(), 1);
}

TEST(RewardedVideo, ANewRunStartsAfresh) {
    {
        VideoWorld w;
        w.place("Video", 0);
        w.seconds(1.2f);
        ASSERT_EQ(w.creates(), 1);
    }
    VideoWorld w;
    w.place("Video", 0);
    w.seconds(1.2f);
    EXPECT_EQ(w.creates(), 1);
}

TEST(AdsCallingDemo, ButtonsDriveTheManager) {
    AdsWorld w;
    w.frame();
    auto& panel = w.world->create("AdsPanel").add<AdsCallingDemo>();
    // Before initialisation Show Banner changes nothing; Hide Banner records the wish.
    w.world->send(panel.object(), "HideBanner");
    w.world->send(panel.object(), "ShowBanner");
    EXPECT_EQ(w.manager().statusOfBanner, MobAdsNetwork::BannerStatus::Hide);
    w.world->send(panel.object(), "Initialization");
    w.seconds(2.5f);
    EXPECT_FALSE(w.ads->bannerVisible());
    w.world->send(panel.object(), "ShowBanner");
    EXPECT_TRUE(w.ads->bannerVisible());
    w.world->send(panel.object(), "ShowIntersititial");
    EXPECT_TRUE(w.ads->fullScreenShowing());
    // The menu had asked already; the second ask reaches the SDK and completes too.
    EXPECT_EQ(w.count("initialize"), 2);
    EXPECT_EQ(w.count("banner.create"), 2);
    EXPECT_EQ(w.count("interstitial.create"), 2);
}

}  // namespace
