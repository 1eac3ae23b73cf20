#include "backends/no_ads/no_ads.h"

#include <algorithm>
#include <iterator>

#include "core/world.h"

namespace tb {

namespace {

// What the three formats share: a load fails in the next frame, unless the object has been
// destroyed or released by then.
template <class Base>
class NoAd : public Base {
public:
    explicit NoAd(const std::shared_ptr<NoAds::Queue>& queue) : queue_(queue) {}
    void load(const AdRequest&) override {
        raise([this] {
            if (this->events.failedToLoad) this->events.failedToLoad(kNoAdsMessage);
        });
    }

protected:
    // What destroying a banner or an interstitial does (a rewarded ad has no destroy).
    void release() { alive_.reset(); }

    void raise(std::function<void()> fire) {
        auto queue = queue_.lock();
        if (!queue || !alive_) return;
        queue->raise([alive = std::weak_ptr<int>(alive_), fire = std::move(fire)] {
            if (!alive.expired()) fire();
        });
    }

private:
    std::weak_ptr<NoAds::Queue> queue_;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

class NoBanner final : public NoAd<BannerView> {
public:
    using NoAd::NoAd;
    void show() override {}
    void hide() override {}
    void destroy() override { release(); }
};

class NoInterstitial final : public NoAd<InterstitialAd> {
public:
    using NoAd::NoAd;
    bool isLoaded() const override { return false; }
    void show() override {}
    void destroy() override { release(); }
};

class NoRewarded final : public NoAd<RewardedAd> {
public:
    using NoAd::NoAd;
    bool isLoaded() const override { return false; }
    void show() override {
        raise([this] {
            if (events.failedToShow) events.failedToShow(kNoAdsMessage);
        });
    }
};

}  // namespace

void NoAds::Queue::raise(std::function<void()> fire) { pending.emplace_back(world.frameCount(), std::move(fire)); }

NoAds::NoAds(World& world) : queue_(std::make_shared<Queue>(Queue{world, {}})) {
    world.addFrameHook({this, [this] { deliver(); }, {}});
}

NoAds::~NoAds() { queue_->world.removeFrameHooks(this); }

void NoAds::initialize(std::function<void(const InitStatus&)> done) {
    // The SDK itself is ready at once; it is the loads that fail.
    queue_->raise([done] {
        if (done) done(InitStatus{});
    });
}

std::unique_ptr<BannerView> NoAds::createBanner(const std::string&, AdSize, AdPosition) {
    return std::make_unique<NoBanner>(queue_);
}

std::unique_ptr<InterstitialAd> NoAds::createInterstitial(const std::string&) {
    return std::make_unique<NoInterstitial>(queue_);
}

std::unique_ptr<RewardedAd> NoAds::createRewarded(const std::string&) { return std::make_unique<NoRewarded>(queue_); }

void NoAds::deliver() {
    // Only what was raised before this frame: handlers that call back queue for the next one.
    auto& pending = queue_->pending;
    const uint64_t frame = queue_->world.frameCount();
    auto split = std::stable_partition(pending.begin(), pending.end(), [&](const auto& p) { return p.first < frame; });
    std::vector<std::pair<uint64_t, std::function<void()>>> due(std::make_move_iterator(pending.begin()),
                                                                std::make_move_iterator(split));
    pending.erase(pending.begin(), split);
    for (auto& [raisedIn, fire] : due) fire();
}

NoAds& installNoAds(World& world) {
    auto sdk = std::make_unique<NoAds>(world);
    NoAds& installed = *sdk;
    world.setAds(std::move(sdk));
    return installed;
}

}  // namespace tb
