#include <gtest/gtest.h>

#include "interaction/pico_button.h"
#include "support/probe.h"
#include "support/test_world.h"

using namespace tb;
using tb::test::Probe;
using tb::test::TestWorld;

namespace {

// A world with one live button in the middle of the screen, its presses recorded.
struct SdkWorld : TestWorld {
    SdkWorld() {
        registerPicoButton(registry);
        Object& cam = world->create("Main Camera");
        cam.setPosition({0, 0, -10});
        cam.add<Camera>();
        Object& target = world->create("Target");
        probe = &target.add<Probe>();
        Object& button = world->create("Button");
        auto& box = button.add<BoxCollider>();
        box.size = {2, 2, 0.2f};
        auto& b = button.add<PicoButton>();
        b.targetObject.set(&target);
        b.TouchUp = "Up";
        frame();
    }
    void tap(Vec2 at) {
        press(0, at);
        frame(3);
        release(0);
        frame(20);  // the button's own wait after a press
    }
    // A loaded interstitial on screen.
    std::unique_ptr<InterstitialAd> showInterstitial() {
        auto ad = ads->createInterstitial("unit");
        ad->load(AdRequest{});
        seconds(1.1f);
        EXPECT_TRUE(ad->isLoaded());
        ad->show();
        return ad;
    }
    Probe* probe = nullptr;
};

TEST(SimulatedAds, EventsReachTheGameInTheFrameAfterTheyWereRaised) {
    SdkWorld w;
    w.ads->setInitDelay(0);
    uint64_t initFrame = 0;
    const uint64_t asked = w.world->frameCount();
    w.ads->initialize([&](const InitStatus&) { initFrame = w.world->frameCount(); });
    w.frame();  // the delay has run out in this frame: the completion is raised here...
    EXPECT_EQ(initFrame, 0u);
    w.frame();  // ...and delivered in the next
    EXPECT_EQ(initFrame, asked + 2);

    auto ad = w.ads->createRewarded("unit");
    std::vector<std::string> seen;
    ad->events.loaded = [&] { seen.push_back("loaded"); };
    ad->events.failedToLoad = [&](const std::string& m) { seen.push_back("failed: " + m); };
    w.ads->setLoadDelay(SimulatedAds::Format::Rewarded, 0.5f);
    ad->load(AdRequest{});
    w.seconds(0.5f);
    EXPECT_TRUE(seen.empty());
    w.frame();
    EXPECT_EQ(seen, std::vector<std::string>{"loaded"});

    // A handler detached after its event was raised never runs; a gone ad's events are dropped.
    w.ads->setFill(SimulatedAds::Format::Rewarded, false, "Empty");
    ad->load(AdRequest{});
    w.seconds(0.5f);
    ad->events = {};
    w.frame();
    EXPECT_EQ(seen.size(), 1u);
    w.device.setReachable(false);
    ad->events.failedToLoad = [&](const std::string& m) { seen.push_back("failed: " + m); };
    ad->load(AdRequest{});
    w.seconds(0.6f);
    EXPECT_EQ(seen.back(), "failed: Network error");
}

TEST(SimulatedAds, FullScreenAdTakesEveryPressAndPausesGameTime) {
    SdkWorld w;
    w.ads->setPauseAppWhileFullScreen(true);
    w.tap({0, 0});
    ASSERT_EQ(w.probe->calls, std::vector<std::string>{"Up"});

    // A finger already down when the ad opens lets go rather than staying held for ever.
    w.press(1, {3, 3});
    auto ad = w.showInterstitial();
    ASSERT_TRUE(w.ads->fullScreenShowing());
    w.frame();
    EXPECT_FALSE(w.world->input().pointerHeld(1));
    EXPECT_TRUE(w.world->paused());
    const double t = w.world->time();
    w.tap({0, 0});
    EXPECT_EQ(w.probe->calls.size(), 1u);  // the game beneath got nothing
    EXPECT_EQ(w.world->time(), t);

    // No close control yet: a press where it will be does nothing.
    const Vec2 close{6.4f - 0.75f, 3.6f - 0.75f};
    w.tap(close);
    EXPECT_TRUE(w.ads->fullScreenShowing());
    w.seconds(5);
    EXPECT_TRUE(w.ads->closeShown());
    bool closed = false;
    ad->events.closed = [&] { closed = true; };
    w.press(0, close);
    EXPECT_FALSE(w.ads->fullScreenShowing());
    w.release(0);  // the rest of the press that closed the ad stays with the ad
    EXPECT_TRUE(closed);
    EXPECT_FALSE(w.world->paused());
    EXPECT_FALSE(ad->isLoaded());  // shown once
    w.tap({0, 0});
    EXPECT_EQ(w.probe->calls.size(), 2u);
}

// Nothing on a test ad opens a link by itself: a banner tap goes nowhere, and the full-screen
// ad's click-through closes the ad and hands its link to the game, a frame later.
TEST(SimulatedAds, BannerTapsGoNowhereAndAClickThroughOnlyHandsItsLinkToTheGame) {
    SdkWorld w;
    std::vector<std::string> handed;
    w.ads->onClickThrough = [&](const std::string& url) { handed.push_back(url); };
    auto banner = w.ads->createBanner("b", AdSize::SmartBanner, AdPosition::Top);
    banner->load(AdRequest{});
    w.seconds(1.1f);
    ASSERT_TRUE(w.ads->bannerVisible());
    w.tap({0, 3.6f - SimulatedAds::kBannerHeight / 2});
    EXPECT_TRUE(handed.empty());

    auto ad = w.showInterstitial();
    bool closed = false;
    ad->events.closed = [&] { closed = true; };
    w.press(0, w.ads->clickThroughPosition());
    EXPECT_FALSE(w.ads->fullScreenShowing());
    EXPECT_TRUE(handed.empty());
    w.release(0);
    w.frame();
    EXPECT_TRUE(closed);
    EXPECT_EQ(handed, std::vector<std::string>{SimulatedAds::kLandingUrl});
    EXPECT_TRUE(w.device.openedUrls().empty());
    EXPECT_TRUE(w.probe->calls.empty());  // and the button beneath heard of none of it
}

TEST(SimulatedAds, BackKeyIsTheAdsWhileItIsUpAndClosesItOnceItMay) {
    SdkWorld w;
    auto ad = w.showInterstitial();
    w.world->input().pushBack(true);
    w.frame();
    EXPECT_FALSE(w.world->input().backHeld());
    EXPECT_TRUE(w.ads->fullScreenShowing());
    w.world->input().pushBack(false);
    w.seconds(5.1f);
    w.world->input().pushBack(true);
    w.frame();
    EXPECT_FALSE(w.ads->fullScreenShowing());
    EXPECT_FALSE(w.world->input().backHeld());
}

TEST(SimulatedAds, DrawsPlainlyMarkedTestAdsOverTheScene) {
    SdkWorld w;
    auto banner = w.ads->createBanner("b", AdSize::SmartBanner, AdPosition::Top);
    banner->load(AdRequest{});
    w.seconds(1.1f);
    auto texts = [&] {
        std::vector<std::string> out;
        for (auto& d : w.world->drawList().items)
            if (d.kind == DrawItem::Kind::Text) out.emplace_back(d.text);
        return out;
    };
    ASSERT_TRUE(w.ads->bannerVisible());
    EXPECT_EQ(texts(), std::vector<std::string>{"Test ad"});
    const DrawItem& strip = w.world->drawList().items.front();
    EXPECT_EQ(strip.art, "ad-banner");
    EXPECT_NEAR(strip.pos.y + strip.size.y / 2, 3.6f, 1e-4);  // flush with the top edge
    EXPECT_NEAR(strip.size.x, 12.8f, 1e-4);                   // the whole width
    banner->hide();
    w.frame();
    EXPECT_TRUE(texts().empty());

    auto ad = w.showInterstitial();
    w.frame();
    const auto& items = w.world->drawList().items;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().kind, DrawItem::Kind::Text);  // the countdown to the close control
    bool panel = false, marked = false;
    for (auto& d : items) {
        panel |= d.art == "ad-panel" && d.size.x >= 12.8f && d.size.y >= 7.2f;
        marked |= d.kind == DrawItem::Kind::Text && d.text == "Test ad" && d.fontSize >= 1;
    }
    EXPECT_TRUE(panel);
    EXPECT_TRUE(marked);
}

TEST(SimulatedAds, RecordsEveryCallWithItsArguments) {
    SdkWorld w;
    w.ads->setSecondPartnerUserConsent(false);
    auto ad = w.ads->createInterstitial("unit-7");
    AdRequest r;
    r.addKeyword("game").addExtra("npa", "1");
    ad->load(r);
    ad->isLoaded();
    const auto& calls = w.ads->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].call, "partner2.userConsent");
    EXPECT_EQ(calls[0].args["value"], false);
    EXPECT_EQ(calls[1].call, "interstitial.create");
    EXPECT_EQ(calls[2].call, "interstitial.load");
    EXPECT_EQ(calls[2].args["extras"]["npa"], "1");
    EXPECT_EQ(calls[2].args["keywords"][0], "game");
    EXPECT_EQ(calls[3].call, "interstitial.isLoaded");
    EXPECT_EQ(calls[3].args["result"], false);
}

TEST(SimulatedAds, AdObjectsOutlivingTheirWorldAreInert) {
    std::unique_ptr<RewardedAd> kept;
    {
        SdkWorld w;
        kept = w.ads->createRewarded("unit");
    }
    kept->load(AdRequest{});
    EXPECT_FALSE(kept->isLoaded());
    kept->show();
    kept.reset();
}

}  // namespace
