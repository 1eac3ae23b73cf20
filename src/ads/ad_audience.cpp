#include "ads/ad_audience.h"

#include "content/settings.h"
#include "core/world.h"

namespace tb {

namespace {

constexpr int kPartners = 4;

}  // namespace

AdAudience AdAudience::fromSettings(World& world) {
    AdAudience a;
    const auto j = readSettings(world.content());
    if (!j.is_object()) return a;
    if (auto ads = j.find("ads"); ads != j.end() && ads->is_object())
        if (auto v = ads->find("childDirected"); v != ads->end() && v->is_boolean()) a.childDirected = v->get<bool>();
    return a;
}

RequestConfiguration AdAudience::configuration() const {
    RequestConfiguration c;
    if (childDirected) {
        c.childDirected = true;
        c.underAgeOfConsent = true;
        c.maxContentRating = ContentRating::General;
    }
    return c;
}

void AdAudience::prepareSdk(World& world) const {
    AdsSdk& sdk = world.ads();
    sdk.setRequestConfiguration(configuration());
    for (int p = 1; p <= kPartners; ++p) sdk.setPartnerChildDirected(p, childDirected);
    // The SDK lives with the world, so the world outlives this hook.
    sdk.onClickThrough = [w = &world](const std::string& url) { leaveGame(*w, url); };
}

int AdAudience::partnerConsent(const Prefs& prefs) const {
    if (childDirected) return 0;
    // A general-audience build: no stored answer counts as consent for the partners, while
    // the requests still ask for non-personalised ads (see request()).
    return prefs.hasKey(kConsentKey) && prefs.getInt(kConsentKey, 0) != 1 ? 0 : 1;
}

AdRequest AdAudience::request(bool personalisedAllowed) const {
    AdRequest r;
    r.addKeyword("game");
    if (childDirected || !personalisedAllowed) r.addExtra("npa", "1");
    const RequestConfiguration c = configuration();
    r.childDirected = c.childDirected;
    r.underAgeOfConsent = c.underAgeOfConsent;
    r.maxContentRating = c.maxContentRating;
    return r;
}

void leaveGame(World& world, const std::string& url) {
    if (const auto& leave = world.state<WayOut>().leave) leave(world, url);
}

}  // namespace tb
