/*
 * Plays the part of an ad SDK inside the game: it records the calls made to it, lets ads load
 * after a delay, and draws and closes test ads over the world. Callers own the ad objects, while
 * the SDK keeps plain pointers to them by id and each ad points back, so either side can go first.
 * A frame hook drives the timers, and results are queued by ad id and delivered in a later frame.
 * One full-screen ad can be up at a time; it may pause the world, and it takes presses and the
 * back button until it leaves.
 */
#include "backends/simulated_ads/simulated_ads.h"

#include <algorithm>
#include <cmath>

#include "core/components.h"
#include "core/world.h"

namespace tb {

using nlohmann::json;

namespace {

// Slack for comparing times, so that rounding in the clock does not push a deadline one frame
// later.
constexpr double kEpsilon = 1e-9;

// Writes a load request out as JSON for the call record; the simulation itself does not use the
// request's contents.
json describe(const std::string& unit, const AdRequest& r) {
    json extras = json::object();
    for (auto& [k, v] : r.extras) extras[k] = v;
    return {{"unit", unit},
            {"keywords", r.keywords},
            {"extras", extras},
            {"childDirected", r.childDirected},
            {"underAgeOfConsent", r.underAgeOfConsent},
            {"maxContentRating", toString(r.maxContentRating)}};
}

}  // namespace

// State and identity shared by the three ad kinds. A load takes the state through Loading to
// Loaded or Failed, and a shown ad goes from Loaded through Showing to Spent. The destructor tells
// the SDK to drop its pointer, unless the SDK went first and cleared the link.
struct SimulatedAds::Ad {
    enum class State { Idle, Loading, Loaded, Failed, Showing, Spent, Destroyed };
    Ad(SimulatedAds* s, uint64_t i, Format f, std::string u) : sdk(s), id(i), format(f), unit(std::move(u)) {}
    virtual ~Ad() {
        if (sdk) sdk->forget(*this);
    }
    SimulatedAds* sdk;  // null once the SDK has gone: the object is then inert
    uint64_t id;
    Format format;
    std::string unit;
    State state = State::Idle;
    // The world's real time at which a running load finishes; it has meaning in the Loading state.
    double doneAt = 0;
    bool hidden = false;
    const char* prefix() const {
        return format == Format::Banner ? "banner" : format == Format::Interstitial ? "interstitial" : "rewarded";
    }
    // Records a call under the ad kind's prefix and adds the unit, so hiding a banner is logged as
    // "banner.hide".
    void note(const char* what, json args = json::object()) const {
        args["unit"] = unit;
        if (sdk) sdk->record(std::string(prefix()) + "." + what, std::move(args));
    }
    // The request is recorded before load() decides whether to accept it, so a refused load still
    // shows in the record.
    void startLoad(const AdRequest& r) {
        if (!sdk) return;
        sdk->record(std::string(prefix()) + ".load", describe(unit, r));
        sdk->load(*this, r);
    }
};

namespace {

using Ad = SimulatedAds::Ad;

// Hiding and loading are independent: a banner hidden while it loads stays hidden once loaded,
// until show() is called.
class SimBanner final : public BannerView, public Ad {
public:
    using Ad::Ad;
    void load(const AdRequest& r) override { startLoad(r); }
    void show() override {
        note("show");
        hidden = false;
    }
    void hide() override {
        note("hide");
        hidden = true;
    }
    void destroy() override {
        note("destroy");
        // The object stays registered until its destructor runs, but this state makes deliver()
        // drop its waiting events and load() refuse new requests.
        state = State::Destroyed;
    }
};

// What interstitials and rewarded ads share: they load, say whether they are loaded, and
// show over the whole game.
template <class Interface>
class SimFullScreen : public Interface, public Ad {
public:
    using Ad::Ad;
    void load(const AdRequest& r) override { startLoad(r); }
    // Each question is recorded together with its answer. The answer turns false once the ad is
    // shown, because the state has moved on to Showing.
    bool isLoaded() const override {
        const bool loaded = state == State::Loaded;
        note("isLoaded", {{"result", loaded}});
        return loaded;
    }
    void show() override {
        note("show");
        if (sdk) sdk->showFullScreen(*this);
    }
};

class SimInterstitial final : public SimFullScreen<InterstitialAd> {
public:
    using SimFullScreen::SimFullScreen;
    void destroy() override {
        note("destroy");
        // Destroying an ad that is on screen frees the screen and lifts its pause without raising
        // a closed event; for an ad that is not showing this does nothing.
        if (sdk) sdk->leaveScreen(*this);
        state = State::Destroyed;
    }
};

class SimRewarded final : public SimFullScreen<RewardedAd> {
public:
    using SimFullScreen::SimFullScreen;
};

// The handler slot of each event, read when the event is delivered. A copy is called, so a
// handler may detach itself (or every handler of its ad) while it runs.
template <class Fn, class... A>
void call(const Fn& slot, A&&... args) {
    if (!slot) return;
    Fn copy = slot;
    copy(std::forward<A>(args)...);
}

// The format tag stands in for a run-time type check. The casts hold because the create methods
// pair each format with its own class, and a new kind must keep to that.
void fireLoaded(Ad& a) {
    switch (a.format) {
        case SimulatedAds::Format::Banner:
            call(static_cast<SimBanner&>(a).events.loaded);
            break;
        case SimulatedAds::Format::Interstitial:
            call(static_cast<SimInterstitial&>(a).events.loaded);
            break;
        case SimulatedAds::Format::Rewarded:
            call(static_cast<SimRewarded&>(a).events.loaded);
            break;
    }
}

void fireFailedToLoad(Ad& a, const std::string& m) {
    switch (a.format) {
        case SimulatedAds::Format::Banner:
            call(static_cast<SimBanner&>(a).events.failedToLoad, m);
            break;
        case SimulatedAds::Format::Interstitial:
            call(static_cast<SimInterstitial&>(a).events.failedToLoad, m);
            break;
        case SimulatedAds::Format::Rewarded:
            call(static_cast<SimRewarded&>(a).events.failedToLoad, m);
            break;
    }
}

// A handler may destroy its ad (the manager replaces a closed interstitial at once), so
// nothing reads the ad after its handler has been called.
void fireOpening(Ad& a) {
    // Banners have no opening event here, so they fall through without a call.
    if (a.format == SimulatedAds::Format::Interstitial)
        call(static_cast<SimInterstitial&>(a).events.opening);
    else if (a.format == SimulatedAds::Format::Rewarded)
        call(static_cast<SimRewarded&>(a).events.opening);
}

void fireClosed(Ad& a) {
    if (a.format == SimulatedAds::Format::Interstitial)
        call(static_cast<SimInterstitial&>(a).events.closed);
    else if (a.format == SimulatedAds::Format::Rewarded)
        call(static_cast<SimRewarded&>(a).events.closed);
}

}  // namespace

// The frame hook is registered under this object's address, which the destructor uses to remove
// it. The input slots hold one function each, so installing these replaces what was there.
SimulatedAds::SimulatedAds(World& world) : world_(world) {
    world_.addFrameHook({this, [this] { tick(); }, [this](DrawList& l) { drawOverlay(l); }});
    world_.input().layerTakesPress = [this](const PointerEvent& e) { return takesPress(e); };
    world_.input().layerTakesBack = [this] { return takesBack(); };
}

SimulatedAds::~SimulatedAds() {
    // Ads still held by the game are cut loose first, so their later calls and destructors do not
    // reach a dead SDK.
    for (auto& [id, ad] : live_) ad->sdk = nullptr;
    world_.removeFrameHooks(this);
    world_.input().layerTakesPress = nullptr;
    world_.input().layerTakesBack = nullptr;
    // Lifts a pause that an ad began; one set by the game itself is left alone.
    if (pausedByAd_) world_.setPaused(false);
}

// The entry is stored before onCall runs, so the listener sees a record that already includes this
// call.
void SimulatedAds::record(std::string call, json args) {
    calls_.push_back({std::move(call), std::move(args)});
    if (onCall) onCall(calls_.back());
}

void SimulatedAds::setRequestConfiguration(const RequestConfiguration& c) {
    record("requestConfiguration", {{"childDirected", c.childDirected},
                                    {"underAgeOfConsent", c.underAgeOfConsent},
                                    {"maxContentRating", toString(c.maxContentRating)}});
}

void SimulatedAds::setPartnerChildDirected(int partner, bool childDirected) {
    record("partner" + std::to_string(partner) + ".childDirected", {{"value", childDirected}});
}

// Like the partner setters around them, these change nothing in the simulation; their effect is
// the entry in the record.
void SimulatedAds::setFirstPartnerDataUse(DataUse use) { record("partner1.dataUse", {{"value", toString(use)}}); }
void SimulatedAds::setSecondPartnerUserConsent(bool c) { record("partner2.userConsent", {{"value", c}}); }
void SimulatedAds::setThirdPartnerConsentMetadata(bool c) { record("partner3.consentMetadata", {{"value", c}}); }
void SimulatedAds::setFourthPartnerGdprRequired(bool r) { record("partner4.gdprRequired", {{"value", r}}); }
void SimulatedAds::setFourthPartnerConsentString(const std::string& c) {
    record("partner4.consentString", {{"value", c}});
}

void SimulatedAds::initialize(std::function<void(const InitStatus&)> done) {
    record("initialize", json::object());
    // Once initialised, a further call is still answered through the queue, so the callback does
    // not run inside the caller's own call.
    if (initialized_) {
        queue_.push_back({world_.frameCount(), 0, {}, [done] {
                              if (done) done(InitStatus{});
                          }});
        return;
    }
    initWaiting_.push_back(std::move(done));
    // The first call starts the delay. Calls made while it runs join the waiting list and are
    // answered at the same moment, without pushing it back.
    if (!initStarted_) {
        initStarted_ = true;
        initAt_ = world_.realTime() + initDelay_;
    }
}

void SimulatedAds::setPauseAppWhileFullScreen(bool pause) {
    record("setPauseAppWhileFullScreen", {{"value", pause}});
    // Read when an ad is shown. Changing it while one is up does not affect that ad's pause, which
    // leaveScreen() lifts by pausedByAd_.
    pauseWhileFullScreen_ = pause;
}

// The requested size is ignored and logged as "smart". The map gets a plain pointer while the
// caller owns the banner; its destructor takes the entry out again.
std::unique_ptr<BannerView> SimulatedAds::createBanner(const std::string& unitId, AdSize, AdPosition position) {
    record("banner.create",
           {{"unit", unitId}, {"size", "smart"}, {"position", position == AdPosition::Top ? "top" : "bottom"}});
    auto b = std::make_unique<SimBanner>(this, nextAd_++, Format::Banner, unitId);
    live_[b->id] = b.get();
    return b;
}

std::unique_ptr<InterstitialAd> SimulatedAds::createInterstitial(const std::string& unitId) {
    record("interstitial.create", {{"unit", unitId}});
    auto a = std::make_unique<SimInterstitial>(this, nextAd_++, Format::Interstitial, unitId);
    live_[a->id] = a.get();
    return a;
}

std::unique_ptr<RewardedAd> SimulatedAds::createRewarded(const std::string& unitId) {
    record("rewarded.create", {{"unit", unitId}});
    auto a = std::make_unique<SimRewarded>(this, nextAd_++, Format::Rewarded, unitId);
    live_[a->id] = a.get();
    return a;
}

// Fill and message are read when a load finishes, so a change also reaches loads already under
// way. An empty message becomes "No fill".
void SimulatedAds::setFill(Format f, bool fills, std::string message) {
    behaviour(f).fills = fills;
    behaviour(f).message = message.empty() ? "No fill" : std::move(message);
}

// Negative delays become zero. The value is read when a load starts, so a running load keeps its
// deadline.
void SimulatedAds::setLoadDelay(Format f, double seconds) { behaviour(f).delay = std::max(0.0, seconds); }

// The screen is released before the entry goes, otherwise the world could stay paused for an ad
// that no longer exists. Events still queued for this id will then find nothing and be dropped.
void SimulatedAds::forget(Ad& ad) {
    leaveScreen(ad);
    live_.erase(ad.id);
}

// Refuses ads that are on screen or destroyed. In other states the load starts afresh, so an ad
// that was already loaded stops being ready: with a 1.5 s delay, a request at 5.0 s finishes at
// 6.5 s.
void SimulatedAds::load(Ad& ad, const AdRequest&) {
    if (ad.state == Ad::State::Showing || ad.state == Ad::State::Destroyed) return;
    ad.state = Ad::State::Loading;
    ad.doneAt = world_.realTime() + behaviour(ad.format).delay;
}

void SimulatedAds::finishLoad(Ad& ad) {
    const Behaviour& b = behaviour(ad.format);
    // The network is checked when the load ends, not when it began. Without a connection the load
    // fails even if fill is on, and the message is then "Network error" instead of the configured
    // one.
    if (b.fills && world_.device().reachable()) {
        ad.state = Ad::State::Loaded;
        raise(ad.id, [](Ad& a) { fireLoaded(a); });
    } else {
        ad.state = Ad::State::Failed;
        const std::string message = world_.device().reachable() ? b.message : "Network error";
        raise(ad.id, [message](Ad& a) { fireFailedToLoad(a, message); });
    }
}

// Shows an ad if it is loaded and the screen is free. A refusal raises failedToShow for rewarded
// ads, naming a busy screen first; an interstitial is refused without an event.
void SimulatedAds::showFullScreen(Ad& ad) {
    if (ad.state != Ad::State::Loaded || fullScreen_ != 0) {
        if (ad.format == Format::Rewarded) {
            const std::string message = fullScreen_ != 0 ? "Another ad is showing" : "The ad is not ready";
            raise(ad.id, [message](Ad& a) { call(static_cast<SimRewarded&>(a).events.failedToShow, message); });
        }
        return;
    }
    ad.state = Ad::State::Showing;
    fullScreen_ = ad.id;
    shownAt_ = world_.realTime();
    // These belong to the ad on screen, so they are cleared for each showing; a leftover
    // closeShown_ would let the new ad be closed at once.
    closeShown_ = rewardEnded_ = false;
    countdown_.clear();
    // Whatever the child was holding lets go, as when the app loses the screen.
    world_.input().cancelAll();
    // A world that is already paused is not claimed, so leaveScreen() will not resume a game that
    // someone else had paused.
    if (pauseWhileFullScreen_ && !world_.paused()) {
        world_.setPaused(true);
        pausedByAd_ = true;
    }
    raise(ad.id, [](Ad& a) { fireOpening(a); });
}

void SimulatedAds::leaveScreen(Ad& ad) {
    // Makes it harmless to call for an ad that is not on screen, as forget() does for each ad that
    // goes away.
    if (fullScreen_ != ad.id) return;
    fullScreen_ = 0;
    if (pausedByAd_) world_.setPaused(false);
    pausedByAd_ = false;
}

void SimulatedAds::endFullScreen(bool closedByViewer) {
    // An id with no live ad behind it is simply cleared, with no state to change and no event to
    // raise.
    auto it = live_.find(fullScreen_);
    if (it == live_.end()) {
        fullScreen_ = 0;
        return;
    }
    Ad& ad = *it->second;
    // A spent ad must be loaded again before it can be shown. The closed event is queued, so its
    // handler runs after the screen is free and may show another ad.
    ad.state = Ad::State::Spent;
    leaveScreen(ad);
    if (closedByViewer) raise(ad.id, [](Ad& a) { fireClosed(a); });
}

bool SimulatedAds::closeFullScreen() {
    if (!fullScreen_) return false;
    endFullScreen(true);
    return true;
}

bool SimulatedAds::clickThrough() {
    if (!fullScreen_) return false;
    endFullScreen(true);
    // Queued after the closed event, so the game hears that the ad has closed before it is given
    // the landing address. It belongs to no ad, hence id 0 and a plain function.
    queue_.push_back({world_.frameCount(), 0, {}, [this] {
                          if (onClickThrough) onClickThrough(kLandingUrl);
                      }});
    return true;
}

// Grants the reward at most once per showing and unlocks the close button with it. Returns false
// when no ad is up, when it is not a rewarded one, or when the reward was already given.
bool SimulatedAds::finishRewarded() {
    auto it = live_.find(fullScreen_);
    if (it == live_.end() || it->second->format != Format::Rewarded || rewardEnded_) return false;
    rewardEnded_ = closeShown_ = true;
    raise(fullScreen_, [](Ad& a) { call(static_cast<SimRewarded&>(a).events.earnedReward, Reward{"reward", 1}); });
    return true;
}

bool SimulatedAds::bannerVisible() const {
    for (auto& [id, ad] : live_)
        if (ad->format == Format::Banner && ad->state == Ad::State::Loaded && !ad->hidden) return true;
    return false;
}

// The event keeps the id and not a pointer, because the ad may be gone by the time it is
// delivered.
void SimulatedAds::raise(uint64_t ad, std::function<void(Ad&)> fire) {
    queue_.push_back({world_.frameCount(), ad, std::move(fire), {}});
}

void SimulatedAds::deliver() {
    // Only what was raised before this frame: an event never reaches the game in the frame
    // that raised it, and handlers that call back in queue for the next frame.
    const uint64_t frame = world_.frameCount();
    std::vector<Pending> due;
    auto split =
        std::stable_partition(queue_.begin(), queue_.end(), [&](const Pending& p) { return p.raisedInFrame < frame; });
    // The due events are moved out before any handler runs, since handlers may add to queue_ and
    // that would upset a loop over it. The stable partition keeps them in the order they were
    // raised.
    due.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(split));
    queue_.erase(queue_.begin(), split);
    for (Pending& p : due) {
        if (p.plain) {
            p.plain();
            continue;
        }
        // Looked up afresh for each event, as a handler earlier in the same batch may have
        // destroyed this ad.
        auto it = live_.find(p.ad);
        if (it != live_.end() && it->second->state != Ad::State::Destroyed) p.fire(*it->second);
    }
}

// Delivers earlier events first, then checks the timers, so whatever the timers raise now waits
// for a later frame.
void SimulatedAds::tick() {
    deliver();
    const double now = world_.realTime();
    if (initStarted_ && !initialized_ && now + kEpsilon >= initAt_) {
        initialized_ = true;
        for (auto& done : initWaiting_)
            queue_.push_back({world_.frameCount(), 0, {}, [done] {
                                  if (done) done(InitStatus{});
                              }});
        initWaiting_.clear();
    }
    // Finishing a load queues its event and runs no ad handler, so the map does not change under
    // this loop.
    for (auto& [id, ad] : live_)
        if (ad->state == Ad::State::Loading && now + kEpsilon >= ad->doneAt) finishLoad(*ad);
    if (fullScreen_) {
        const double left = shownAt_ + kCloseAfter - now;
        if (!closeShown_ && left <= kEpsilon) {
            closeShown_ = true;
            auto it = live_.find(fullScreen_);
            // When the wait is over, a rewarded ad earns its reward at the same moment as its
            // close button appears, unless finishRewarded() was called earlier.
            if (it != live_.end() && it->second->format == Format::Rewarded && !rewardEnded_) finishRewarded();
        }
        // Adding 0.999 before cutting to an integer rounds up: 4.2 s left shows 5, and exactly 4 s
        // shows 4.
        countdown_ = closeShown_ ? std::string() : std::to_string(static_cast<int>(left + 0.999));
    }
}

// Without a main camera the view is taken to be centred on the origin.
Vec2 SimulatedAds::viewCenter() const {
    World& w = world_;
    if (Camera* c = w.mainCamera()) {
        const Vec3 p = c->object().position();
        return {p.x, p.y};
    }
    return {};
}

// Half the screen in world units: 1280 pixels at 100 pixels per unit would give 6.4 across.
Vec2 SimulatedAds::halfView() const {
    const Vec2 screen = world_.screenSize();
    const Viewport vp = viewportFor(screen, {});
    return {screen.x / (2 * vp.pixelsPerUnit), screen.y / (2 * vp.pixelsPerUnit)};
}

// Converts the press to world units, the same units the overlay is laid out in, and returns true
// when the press must not reach the game.
bool SimulatedAds::takesPress(const PointerEvent& e) {
    const Viewport vp = viewportFor(world_.screenSize(), viewCenter());
    const Vec2 at = screenToWorld2(vp, e.screen);
    const Vec2 c = viewCenter(), h = halfView();
    if (fullScreen_) {
        // The same corner offset is used for the close button in drawOverlay(); the two have to
        // move together.
        const Vec2 close{c.x + h.x - 0.75f, c.y + h.y - 0.75f};
        // Half the size would match the picture exactly; 0.6 makes the target a fifth larger in
        // each direction.
        const float reach = kCloseSize * 0.6f;  // a little larger than the drawing
        const Vec2 click = clickThroughPosition();
        // The close button is tested before the link, so a press counts as one or the other. A
        // full-screen ad takes presses that hit neither as well, including those made before the
        // button appears.
        if (closeShown_ && std::abs(at.x - close.x) <= reach && std::abs(at.y - close.y) <= reach)
            endFullScreen(true);
        else if (std::abs(at.x - click.x) <= kClickSize.x / 2 && std::abs(at.y - click.y) <= kClickSize.y / 2)
            clickThrough();
        return true;
    }
    // A press on the banner goes nowhere: in a game for small children it must not open anything.
    return bannerVisible() && at.y >= c.y + h.y - kBannerHeight;
}

bool SimulatedAds::takesBack() {
    if (!fullScreen_) return false;
    // Before the close button appears, the back press is swallowed without effect, so it cannot be
    // used to skip the wait.
    if (closeShown_) endFullScreen(true);
    return true;
}

// Lays the ads out around the list's camera centre. Sort values from 10000 hold the banner and
// from 20000 the full-screen ad, so the panel covers a visible banner; within each group, text
// sits above its background.
void SimulatedAds::drawOverlay(DrawList& list) {
    const Vec2 c = list.cameraCenter, h = halfView();
    auto sprite = [&](const char* art, Vec2 pos, Vec2 size, int sort) {
        DrawItem d;
        d.kind = DrawItem::Kind::Sprite;
        d.art = art;
        d.pos = pos;
        d.size = size;
        d.sort = sort;
        list.items.push_back(d);
    };
    auto text = [&](std::string_view s, Vec2 pos, float size, Color color, int sort) {
        DrawItem d;
        d.kind = DrawItem::Kind::Text;
        d.text = s;
        d.pos = pos;
        d.fontSize = size;
        d.tint = color;
        d.sort = sort;
        list.items.push_back(d);
    };
    const Color ink{0.23f, 0.16f, 0.13f, 1};
    if (bannerVisible()) {
        const Vec2 at{c.x, c.y + h.y - kBannerHeight / 2};
        sprite("ad-banner", at, {2 * h.x, kBannerHeight}, 10000);
        text("Test ad", at, 0.32f, ink, 10001);
    }
    auto it = live_.find(fullScreen_);
    if (it == live_.end()) return;
    const bool rewarded = it->second->format == Format::Rewarded;
    sprite("ad-panel", c, {2 * h.x, 2 * h.y}, 20000);
    text("Test ad", {c.x, c.y + 0.7f}, 1.5f, ink, 20001);
    text(rewarded ? "Rewarded test ad: watch it to the end" : "Full-screen test ad", {c.x, c.y - 0.6f}, 0.45f, ink,
         20001);
    if (rewarded && rewardEnded_) text("Reward earned", {c.x, c.y - 1.4f}, 0.45f, ink, 20001);
    sprite("ad-banner", clickThroughPosition(), kClickSize, 20001);
    text("Learn more", clickThroughPosition(), 0.4f, ink, 20002);
    // The countdown and the close button share one corner, and the button replaces the number once
    // closing is allowed.
    if (closeShown_)
        sprite("ad-close", {c.x + h.x - 0.75f, c.y + h.y - 0.75f}, {kCloseSize, kCloseSize}, 20002);
    else if (!countdown_.empty())
        text(countdown_, {c.x + h.x - 0.75f, c.y + h.y - 0.75f}, 0.6f, ink, 20002);
}

SimulatedAds& installSimulatedAds(World& world) {
    auto sdk = std::make_unique<SimulatedAds>(world);
    // The reference is taken before ownership moves to the world; it stays usable for as long as
    // the world keeps this SDK.
    SimulatedAds& installed = *sdk;
    world.setAds(std::move(sdk));
    return installed;
}

}  // namespace tb
