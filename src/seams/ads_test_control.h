#pragma once
// What a player outside the game (the scenario runner, the autoplay player, tests) may do to a
// test ads SDK: decide how its pretend network answers and act as the viewer of its ads. The
// program that installs such an SDK hands this side of it to whoever plays.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "base/types.h"

namespace tb {

class AdsTestControl {
public:
    enum class Format { Banner, Interstitial, Rewarded };
    struct Call {
        std::string call;  // "initialize", "banner.load", "partner1.dataUse", ...
        nlohmann::json args;
    };
    virtual ~AdsTestControl() = default;

    // Every call the game makes into the SDK, with its arguments, as it is made.
    std::function<void(const Call&)> onCall;

    // How the pretend network behaves; a load ends by the setting in force when its delay ends.
    virtual void setInitDelay(double seconds) = 0;
    virtual void setFill(Format f, bool fills, std::string message = "No fill") = 0;
    virtual void setLoadDelay(Format f, double seconds) = 0;

    // The close control (or the back key once it shows); false when no full-screen ad is up.
    virtual bool closeFullScreen() = 0;
    // Plays the rewarded ad on screen to its end; false when none is up or it has already ended.
    virtual bool finishRewarded() = 0;
    // The full-screen ad's click-through button: the ad closes and its link goes to the SDK's
    // onClickThrough in the next frame; false when no full-screen ad is up.
    virtual bool clickThrough() = 0;
    virtual bool fullScreenShowing() const = 0;
    virtual bool closeShown() const = 0;
    // Where the close control sits (and a press closes the ad once it shows), in world units.
    virtual Vec2 closeControlPosition() const = 0;
};

}  // namespace tb
