#pragma once
// The ad test panel: four buttons that drive the ad manager by hand.
#include "animation/script.h"

namespace tb {

class AdsCallingDemo : public Script {
public:
    static constexpr const char* kTypeName = "AdsCallingDemo";
    void Initialization();
    void ShowIntersititial();
    void ShowBanner();
    void HideBanner();
};

void registerAdsCallingDemo(Registry& r);

}  // namespace tb
