#pragma once
// Windows and ending (scene 7): five windows slide in and the child fits them in any order;
// once all five are in, Home, Replay and Rate come in and an interstitial is asked for.
#include "stages/stage.h"

namespace tb {

class Final : public Stage {
public:
    static constexpr const char* kTypeName = "Final";

    // The ending has not come yet; it comes once, on the first frame with five windows in.
    bool allWindows = false;

    void start() override;
    void update() override;

    void AlDrags();
    void Home();
    void Replay();
    void Rate();
};

}  // namespace tb
