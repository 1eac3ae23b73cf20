/*
 * Runs the ads from a single manager that outlives scene loads. Resolving claims `instance` and
 * reads the settings; InitializeAds then applies audience and consent before starting the SDK,
 * whose completion sets `initialized` and loads the kinds of ad switched on. From there ad events
 * drive the state: a loaded banner follows the last show or hide request, a closed interstitial
 * moves the rotation on, and a closed rewarded ad is replaced. The ad objects are static, so they
 * belong to the class and go with the live manager.
 */
#include "ads/mob_ads_network.h"

#include <nlohmann/json.hpp>

#include "ads/ads_calling_demo.h"
#include "ads/rewarded_video.h"
#include "content/settings.h"

namespace tb {

using nlohmann::json;

namespace {

constexpr float kRetrySeconds = 5;

}  // namespace

// ---------------------------------------------------------------- creation and start

MobAdsNetwork::~MobAdsNetwork() {
    // A later copy being destroyed must not take the kept manager's ads with it.
    if (instance != this) return;
    instance = nullptr;
    // The ad objects are the run's, and the run ends with the kept manager.
    bannerView.reset();
    interstitial.reset();
    rewardedAd.reset();
    replacedRewardedAds.clear();
}

void MobAdsNetwork::resolve() {
    if (instance && instance != this) {
        // A later scene brought a copy: it goes before it can start or be called.
        world().destroy(object());
        return;
    }
    // start() may call this again, so the claim is made once. The flag also tells the kept manager
    // from a copy, which leaves above with it still false.
    if (kept_) return;
    instance = this;
    kept_ = true;
    world().dontDestroyOnLoad(object());
    readSettings();
}

void MobAdsNetwork::start() {
    if (!kept_) resolve();  // added at run time rather than by a scene file
    // Still not kept after resolving: this is a copy on its way out, and another manager is live.
    if (!kept_) return;
    if (instance && instance->initialized) return;
    if (PackageName.empty())
        world().log().error("Enter a valid package name in inspector view!");
    else
        log("Package Name IS :" + PackageName);
}

// Nothing is reset first: on a second read, a key that is absent or of the wrong type keeps its
// current value, not the built-in default. One bad key does not stop the others from being
// applied.
void MobAdsNetwork::readSettings() {
    bool missing = false;
    // The qualifier is needed, since the member of the same name hides the free function.
    const json j = tb::readSettings(world().content(), &missing);
    if (missing) return;  // no settings: the test units
    if (j.is_discarded() || !j.is_object()) {
        world().log().error("settings.json: expected a JSON object; the ads keep their test units");
        return;
    }
    auto bad = [&](const std::string& key, const char* what) {
        world().log().error("settings.json: " + key + ": expected " + what);
    };
    if (auto s = j.find("store"); s != j.end() && s->is_object()) {
        if (auto d = s->find("deepLink"); d != s->end()) {
            if (d->is_string())
                storeDeepLink = d->get<std::string>();
            else
                bad("store.deepLink", "a string");
        }
    }
    auto a = j.find("ads");
    if (a == j.end()) return;
    if (!a->is_object()) return bad("ads", "an object");
    for (auto [key, target] : {std::pair{"BannerID", &BannerID}, std::pair{"RewardedVideoId", &RewardedVideoId},
                               std::pair{"PackageName", &PackageName}}) {
        auto v = a->find(key);
        if (v == a->end()) continue;
        if (v->is_string())
            *target = v->get<std::string>();
        else
            bad(std::string("ads.") + key, "a string");
    }
    // Only a real JSON boolean is taken. "childDirected": "false", a string, is reported and
    // leaves the mode as it was.
    for (auto [key, target] :
         {std::pair{"bannerUsed", &bannerUsed}, std::pair{"intersitialUsed", &intersitialUsed},
          std::pair{"rewardedAdUsed", &rewardedAdUsed}, std::pair{"childDirected", &audience.childDirected}}) {
        auto v = a->find(key);
        if (v == a->end()) continue;
        if (v->is_boolean())
            *target = v->get<bool>();
        else
            bad(std::string("ads.") + key, "true or false");
    }
    // All or nothing: the ids gather in a separate list, so ["a", 5] is reported and the old list
    // stays whole. An empty array is accepted and leaves the rotation with nothing to load.
    if (auto v = a->find("InterstitialIds"); v != a->end()) {
        std::vector<std::string> ids;
        bool ok = v->is_array();
        if (ok)
            for (auto& id : *v) {
                if (!id.is_string())
                    ok = false;
                else
                    ids.push_back(id.get<std::string>());
            }
        if (ok)
            InterstitialIds = std::move(ids);
        else
            bad("ads.InterstitialIds", "a list of strings");
    }
}

bool MobAdsNetwork::reachable() const { return world().device().reachable(); }

// ---------------------------------------------------------------- start-up and consent

void MobAdsNetwork::InitializeAds() {
    // The flag is set when the SDK reports completion, not by this call, so it does not stop a
    // second call made in between.
    if (initialized) return;
    if (!reachable()) {
        startRoutine(InitializeRetry());
        return;
    }
    AdsSdk& sdk = world().ads();
    // Who the ads are for goes first, so the SDK and its partners never start without it.
    audience.prepareSdk(world());
    // One answer, given to the partners in the form each takes. In child-directed mode it is 0,
    // which gives NonBehavioural, false, false, GDPR required and "0".
    const int consent = audience.partnerConsent(world().device().prefs());
    sdk.setFirstPartnerDataUse(consent == 1 ? DataUse::Behavioural : DataUse::NonBehavioural);
    sdk.setSecondPartnerUserConsent(consent == 1);
    sdk.setThirdPartnerConsentMetadata(consent == 1);
    sdk.setFourthPartnerGdprRequired(audience.partnerGdprRequired(consent));
    sdk.setFourthPartnerConsentString(consent == 1 ? "1" : "0");
    // The SDK's callback may outlive this manager; it goes through the live one.
    sdk.initialize([](const InitStatus&) {
        if (instance) instance->HandleInitializationComplete();
    });
    sdk.setPauseAppWhileFullScreen(true);
}

Routine MobAdsNetwork::InitializeRetry() {
    if (initializedCalled) co_return;  // one retry pending is enough
    initializedCalled = true;
    co_await realSeconds(kRetrySeconds);  // real time: a paused game must not stop the retry
    // Cleared before trying again: if the device is still offline, InitializeAds starts another
    // retry, which would end at once on finding the flag set. So the attempts go on every five
    // seconds until the device is reachable.
    initializedCalled = false;
    InitializeAds();
}

void MobAdsNetwork::HandleInitializationComplete() {
    // A second initialise call (pressed again while the first was pending) completes too and
    // runs all of this again: the banner and interstitial 0 reload, the rewarded ad is replaced.
    initialized = true;
    // `initialized` is already true here because a loaded banner goes through showBanner or
    // HideBanner, which leave the view alone until it is.
    if (intersitialUsed) LoadInterstitial(0);
    if (bannerUsed) LoadBanner();
    if (rewardedAdUsed) CreateAndLoadRewardedAd();
    // Loading by explicit id leaves the counter alone, so it is set here to match id 0 loaded
    // above; the next rotation step then goes to id 1.
    interstitialCounter = 0;
}

AdRequest MobAdsNetwork::CreateAdRequest() {
    // A missing answer reads as 0 here, so the request is non-personalised even where
    // partnerConsent gives the partners 1 for the same missing answer.
    return audience.request(world().device().prefs().getInt(kConsentKey, 0) == 1);
}

// ---------------------------------------------------------------- banner

void MobAdsNetwork::LoadBanner() {
    if (bannerView) bannerView->destroy();
    bannerView = world().ads().createBanner(BannerID, AdSize::SmartBanner, AdPosition::Top);
    // The handlers go on before load(), so an event raised during the load is not missed.
    BannerEvents& e = bannerView->events;
    e.loaded = [this] { HandleAdLoaded(); };
    e.failedToLoad = [this](const std::string& m) { log("HandleFailedToReceiveAd event received with message: " + m); };
    e.opening = [this] { log("HandleAdOpened event received"); };
    e.closed = [this] { log("HandleAdClosed event received"); };
    e.leftApplication = [this] { log("HandleAdLeftApplication event received"); };
    bannerView->load(CreateAdRequest());
}

void MobAdsNetwork::HandleAdLoaded() {
    log("HandleAdLoaded event received");
    // The player may have asked for show or hide while the ad was loading; the last request is
    // applied now.
    if (statusOfBanner == BannerStatus::Hide)
        HideBanner();
    else
        showBanner();
}

void MobAdsNetwork::showBanner() {
    if (!initialized) return;
    if (bannerView) {
        // Tests the old status, so it must come before the assignment below. A view already marked
        // Show is left as it is.
        if (statusOfBanner == BannerStatus::Hide) bannerView->show();
    } else {
        // Reached when start-up loaded no banner, as with `bannerUsed` off: an explicit request
        // still loads one.
        LoadBanner();
    }
    statusOfBanner = BannerStatus::Show;
}

void MobAdsNetwork::HideBanner() {
    // Recorded even when there is no view yet, so a banner that loads later is hidden by
    // HandleAdLoaded.
    statusOfBanner = BannerStatus::Hide;
    if (initialized && bannerView) bannerView->hide();
}

void MobAdsNetwork::RateUs() { leaveGame(world(), storeDeepLink + PackageName); }

// ---------------------------------------------------------------- interstitials

void MobAdsNetwork::LoadInterstitial(int id) {
    if (InterstitialIds.empty()) {
        // Without ids the rotation would call itself for ever; nothing to load.
        if (!reportedNoIds_) world().log().error("InterstitialIds is empty: no interstitial is loaded");
        reportedNoIds_ = true;
        return;
    }
    // An id out of range means "take the next one". The rotation hands back an index within the
    // list, so the two overloads do not call each other endlessly.
    if (id < 0 || id >= static_cast<int>(InterstitialIds.size())) {
        LoadInterstitial();
        return;
    }
    if (interstitial) interstitial->destroy();
    interstitial = world().ads().createInterstitial(InterstitialIds[static_cast<size_t>(id)]);
    AttachInterstitialEvents();
    interstitial->load(CreateAdRequest());
}

void MobAdsNetwork::LoadInterstitial() {
    if (InterstitialIds.empty()) {
        LoadInterstitial(0);  // reports the empty list once
        return;
    }
    ++interstitialCounter;
    // With three ids the counter goes 0, 1, 2 and then 3, which is past the end and wraps to 0.
    // With one id each step wraps at once and reloads id 0.
    if (interstitialCounter < static_cast<int>(InterstitialIds.size())) {
        LoadInterstitial(interstitialCounter);
    } else {
        interstitialCounter = 0;
        LoadInterstitial(0);
    }
}

void MobAdsNetwork::AttachInterstitialEvents() {
    InterstitialEvents& e = interstitial->events;
    e.loaded = [this] { log("HandleInterstitialLoaded event received"); };
    e.failedToLoad = [this](const std::string& m) { HandleInterstitialFailedToLoad(m); };
    e.opening = [this] {
        interstitialOpen = true;
        log("HandleInterstitialOpened event received");
    };
    e.closed = [this] { HandleInterstitialClosed(); };
    e.leftApplication = [this] { log("HandleInterstitialLeftApplication event received"); };
}

void MobAdsNetwork::HandleInterstitialFailedToLoad(const std::string& message) {
    log("HandleInterstitialFailedToLoad event received with message: " + message);
    // Not retried here: the next show request moves on to the next id.
    if (interstitial) interstitial->events = {};
}

void MobAdsNetwork::HandleInterstitialClosed() {
    interstitialAsked = interstitialOpen = false;
    log("HandleInterstitialClosed event received");
    // The handlers go before the next load, which destroys this ad, so the old object can no
    // longer call back into the manager.
    if (interstitial) interstitial->events = {};
    LoadInterstitial();
}

void MobAdsNetwork::ShowInterstitial() {
    if (interstitial && interstitial->isLoaded()) {
        interstitialAsked = true;
        interstitial->show();
        return;
    }
    // This request shows nothing: it loads the next id for a later request to find.
    if (reachable() && initialized) LoadInterstitial();
}

// ---------------------------------------------------------------- rewarded

void MobAdsNetwork::CreateAndLoadRewardedAd() {
    // The old ad is moved aside because this also runs from its own closed and failed-to-show
    // events; destroying it here would delete an object whose event is still running.
    if (rewardedAd) replacedRewardedAds.push_back(std::move(rewardedAd));
    rewardedAd = world().ads().createRewarded(RewardedVideoId);
    RewardedEvents& e = rewardedAd->events;
    e.loaded = [this] { log("RewardedAdLoaded event received"); };
    e.failedToLoad = [this](const std::string& m) { HandleRewardedAdFailedToLoad(m); };
    e.opening = [this] { log("RewardedAdOpening event received"); };
    e.failedToShow = [this](const std::string& m) { HandleRewardedAdFailedToShow(m); };
    e.earnedReward = [this](const Reward&) { startRoutine(SuccessCalled()); };  // OnSuccess
    e.closed = [this] { HandleRewardedAdClosed(); };
    rewardedAd->load(CreateAdRequest());
}

void MobAdsNetwork::ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail) {
    // The pair is replaced on every request, whether or not an ad is ready, and stays set
    // afterwards.
    successAction = std::move(Success);
    failAction = std::move(Fail);
    // Taken before the load below fills `rewardedAd`, so the closing log line means an earlier ad
    // was there but not ready.
    const bool existed = rewardedAd != nullptr;
    if (rewardedAd && rewardedAd->isLoaded()) {
        rewardedAd->show();
        return;
    }
    if (reachable() && initialized && rewardedAdUsed) CreateAndLoadRewardedAd();
    // Fail is called even when a new load has just begun, because that ad will not show itself;
    // the caller has to ask again.
    if (auto fail = failAction) fail();  // a copy: the callback may ask again and replace the pair
    if (existed) log("Rewarded ad is not ready yet");
}

void MobAdsNetwork::RemoveRewardedEvents() {
    if (rewardedAd) rewardedAd->events = {};
}

Routine MobAdsNetwork::SuccessCalled() {
    // Never inside the SDK's event: the reward lands at the end of the frame.
    co_await endOfFrame();
    // Reads the callback now, not when the reward was earned, and from a copy, so it may replace
    // the pair. The ad itself is not needed, as it may have closed and been replaced by this time.
    if (auto success = successAction) success();
}

void MobAdsNetwork::HandleRewardedAdFailedToLoad(const std::string& message) {
    // No new load starts from here, unlike after closing or failing to show; the next
    // ShowRewardedAd call begins one if the device is reachable.
    RemoveRewardedEvents();
    log("RewardedAdFailedToLoad event received with message: " + message);
}

void MobAdsNetwork::HandleRewardedAdFailedToShow(const std::string& message) {
    RemoveRewardedEvents();
    if (auto fail = failAction) fail();
    CreateAndLoadRewardedAd();
    log("RewardedAdFailedToShow event received with message: " + message);
}

void MobAdsNetwork::HandleRewardedAdClosed() {
    // Closing calls neither callback: success comes through the earned-reward event alone.
    RemoveRewardedEvents();
    CreateAndLoadRewardedAd();
    log("RewardedAdClosed event received");
}

// ---------------------------------------------------------------- registration

void registerAds(Registry& r) {
    // LoadInterstitial is overloaded, so each entry needs a cast to choose which version it
    // registers under the shared name.
    r.add<MobAdsNetwork>()
        .op("InitializeAds", &MobAdsNetwork::InitializeAds)
        .op("showBanner", &MobAdsNetwork::showBanner)
        .op("HideBanner", &MobAdsNetwork::HideBanner)
        .op("RateUs", &MobAdsNetwork::RateUs)
        .op("ShowInterstitial", &MobAdsNetwork::ShowInterstitial)
        .op("LoadInterstitial", static_cast<void (MobAdsNetwork::*)()>(&MobAdsNetwork::LoadInterstitial))
        .op("LoadInterstitial", static_cast<void (MobAdsNetwork::*)(int)>(&MobAdsNetwork::LoadInterstitial))
        .op("CreateAndLoadRewardedAd", &MobAdsNetwork::CreateAndLoadRewardedAd)
        .op("RemoveRewardedEvents", &MobAdsNetwork::RemoveRewardedEvents);
    registerRewardedVideo(r);
    registerAdsCallingDemo(r);
}

}  // namespace tb
