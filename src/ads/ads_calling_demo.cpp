/*
 * Forwards four named operations to the live ad manager, looked up afresh on each call. With no
 * manager the call logs an error and does nothing more. With one, the manager's own state decides
 * the outcome: asking for a banner before the SDK has finished starting, for example, has no
 * effect.
 */
#include "ads/ads_calling_demo.h"

#include "ads/mob_ads_network.h"

namespace tb {

namespace {

// The panel is a tool for scenes that carry the manager; without one it says so.
MobAdsNetwork* manager(Script& from) {
    if (!MobAdsNetwork::instance) from.world().log().error("AdsCallingDemo: no ad manager in this run");
    return MobAdsNetwork::instance;
}

}  // namespace

void AdsCallingDemo::Initialization() {
    if (auto* m = manager(*this)) m->InitializeAds();
}
void AdsCallingDemo::ShowIntersititial() {
    if (auto* m = manager(*this)) m->ShowInterstitial();
}
void AdsCallingDemo::ShowBanner() {
    if (auto* m = manager(*this)) m->showBanner();
}
void AdsCallingDemo::HideBanner() {
    if (auto* m = manager(*this)) m->HideBanner();
}

void registerAdsCallingDemo(Registry& r) {
    r.add<AdsCallingDemo>()
        .op("Initialization", &AdsCallingDemo::Initialization)
        .op("ShowIntersititial", &AdsCallingDemo::ShowIntersititial)
        .op("ShowBanner", &AdsCallingDemo::ShowBanner)
        .op("HideBanner", &AdsCallingDemo::HideBanner);
}

}  // namespace tb
