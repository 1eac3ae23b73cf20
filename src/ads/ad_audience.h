#pragma once
// Who the game's ads are for, applied in one place. The game is for small children, so in
// child-directed mode (the `childDirected` setting, on by default) nothing stored on the
// device can make an ad personalised: every partner gets non-consent and every request is
// non-personalised, child-directed, under the age of consent and of the mildest rating. With
// the mode off (a general-audience build) the stored "ConsentSet" decides, as it always has.
#include <functional>
#include <string>

#include "seams/ads_sdk.h"

namespace tb {

class Prefs;
class World;

struct AdAudience {
    bool childDirected = true;

    // "ads": {"childDirected": ...} in content/settings.json; a missing or broken file keeps
    // the mode on.
    static AdAudience fromSettings(World& world);

    RequestConfiguration configuration() const;
    // Before the SDK initialises or makes an ad: the configuration, each partner's child flag,
    // and click-throughs routed to `leaveGame`.
    void prepareSdk(World& world) const;
    // The consent the mediation partners get: 1 or 0.
    int partnerConsent(const Prefs& prefs) const;
    // The fourth partner's GDPR-required flag. A child-directed app is always under the
    // rules, with no consent; a general-audience build follows the consent as it always did.
    bool partnerGdprRequired(int consent) const { return childDirected || consent == 1; }
    // Every ad request of the game. `personalisedAllowed` is what the caller itself would
    // allow (the stored consent, or true for a component that reads none); child-directed
    // mode overrides it.
    AdRequest request(bool personalisedAllowed) const;
};

inline constexpr const char* kConsentKey = "ConsentSet";

// Every way out of the game from the ads (the store page of RateUs, an ad's click-through),
// one per world: the game puts its grown-ups' gate here (registerSceneTable). Empty, nothing
// opens.
struct WayOut {
    std::function<void(World&, const std::string& url)> leave;
};
void leaveGame(World& world, const std::string& url);

}  // namespace tb
