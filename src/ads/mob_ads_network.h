#pragma once
// The game's single ad manager, on an object that survives every scene load.
#include "platform/script.h"

namespace tb {

class MobAdsNetwork : public Script {
public:
    static constexpr const char* kTypeName = "MobAdsNetwork";
    static inline MobAdsNetwork* instance = nullptr;

    bool initialized = false;
    void InitializeAds();
    void showBanner();
    void HideBanner();
    void ShowInterstitial();
};

void registerAds(Registry& r);

}  // namespace tb
