#pragma once
// The advertising SDK as the game talks to it: the consent of the mediation partners,
// initialisation, requests, and the banner, interstitial and rewarded formats.
//
// Every event (an initialisation completing, a load finishing, an ad opening or closing)
// reaches the game on the main thread in the frame after the SDK raised it, at one fixed
// point of the frame, right after the components' updates. The ad manager relies on that
// and takes no locks. An event whose ad object is gone by then is dropped.
//
// Handlers are attached by assigning the `events` slots of an ad object and detached by
// clearing them; a slot is read when the event is delivered, so a handler detached after the
// SDK raised its event still never runs.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tb {

// The units every SDK build fills with its own test ads; the settings default to them so that
// a build without real ids can never show a paid ad.
inline constexpr const char* kTestBannerUnit = "test/banner";
inline constexpr const char* kTestInterstitialUnit = "test/interstitial";
inline constexpr const char* kTestRewardedUnit = "test/rewarded";

enum class DataUse { Behavioural, NonBehavioural };
enum class AdSize { SmartBanner };
enum class AdPosition { Top, Bottom };
// From the most restrictive down; General is what a game for small children asks for.
enum class ContentRating { General, ParentalGuidance, Teen, MatureAudience };

const char* toString(DataUse);
const char* toString(ContentRating);

// Who the ads are for, set once for the whole SDK before it initialises; every later request
// and every mediation partner follows it, whatever a single request says.
struct RequestConfiguration {
    bool childDirected = false;      // the app is directed at children
    bool underAgeOfConsent = false;  // treat every user as under the age of consent
    ContentRating maxContentRating = ContentRating::MatureAudience;
};

struct AdRequest {
    std::vector<std::string> keywords;
    std::vector<std::pair<std::string, std::string>> extras;
    bool childDirected = false;  // the request is for an audience of children
    bool underAgeOfConsent = false;
    ContentRating maxContentRating = ContentRating::MatureAudience;

    AdRequest& addKeyword(std::string k) {
        keywords.push_back(std::move(k));
        return *this;
    }
    AdRequest& addExtra(std::string key, std::string value) {
        extras.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    const std::string* extra(std::string_view key) const {
        for (auto& [k, v] : extras)
            if (k == key) return &v;
        return nullptr;
    }
};

struct InitStatus {
    bool ready = true;
};

struct Reward {
    std::string type;
    double amount = 0;
};

using AdMessage = const std::string&;

struct BannerEvents {
    std::function<void()> loaded;
    std::function<void(AdMessage)> failedToLoad;
    std::function<void()> opening, closed, leftApplication;
};

struct InterstitialEvents {
    std::function<void()> loaded;
    std::function<void(AdMessage)> failedToLoad;
    std::function<void()> opening, closed, leftApplication;
};

struct RewardedEvents {
    std::function<void()> loaded;
    std::function<void(AdMessage)> failedToLoad;
    std::function<void()> opening;
    std::function<void(AdMessage)> failedToShow;
    std::function<void(const Reward&)> earnedReward;
    std::function<void()> closed;
};

// A banner is visible as soon as it has loaded, unless it was hidden; show undoes a hide.
// Releasing the object destroys the banner.
class BannerView {
public:
    virtual ~BannerView() = default;
    BannerEvents events;
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
};

// A full-screen ad shows once: after it has closed it reads as not loaded.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    InterstitialEvents events;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
    virtual void destroy() = 0;
};

class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    RewardedEvents events;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
};

class AdsSdk {
public:
    virtual ~AdsSdk() = default;

    // Before initialise: who the ads are for, for the SDK and for each mediation partner
    // (1 to 4) in the form it asks for.
    virtual void setRequestConfiguration(const RequestConfiguration& configuration) = 0;
    virtual void setPartnerChildDirected(int partner, bool childDirected) = 0;

    // The consent of the four mediation partners, each in the form it asks for.
    virtual void setFirstPartnerDataUse(DataUse use) = 0;
    virtual void setSecondPartnerUserConsent(bool consent) = 0;
    virtual void setThirdPartnerConsentMetadata(bool consent) = 0;
    virtual void setFourthPartnerGdprRequired(bool required) = 0;
    virtual void setFourthPartnerConsentString(const std::string& consent) = 0;

    virtual void initialize(std::function<void(const InitStatus&)> done) = 0;
    // Whether the app pauses while a full-screen ad covers it (the phone SDKs honour it on
    // one platform only; the simulated SDK pauses game time).
    virtual void setPauseAppWhileFullScreen(bool pause) = 0;

    virtual std::unique_ptr<BannerView> createBanner(const std::string& unitId, AdSize size, AdPosition position) = 0;
    virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& unitId) = 0;
    virtual std::unique_ptr<RewardedAd> createRewarded(const std::string& unitId) = 0;

    // Where a tap on an ad's click-through goes. An SDK never opens the link itself: it hands
    // it here, and the game puts it behind the grown-ups' gate. Left empty, nothing opens.
    std::function<void(const std::string& url)> onClickThrough;
};

}  // namespace tb
