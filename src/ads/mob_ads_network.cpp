#include "ads/mob_ads_network.h"

namespace tb {

// Placeholders until the ad manager lands; the stages only need to reach it.
void MobAdsNetwork::InitializeAds() {}
void MobAdsNetwork::showBanner() {}
void MobAdsNetwork::HideBanner() {}
void MobAdsNetwork::ShowInterstitial() {}

void registerAds(Registry& r) { r.add<MobAdsNetwork>(); }

}  // namespace tb
