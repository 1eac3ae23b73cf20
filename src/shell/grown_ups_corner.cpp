/*
 * Builds the settings panel as a tree of overlay objects and keeps it in step with the
 * preferences. open creates the icons, buttons and empty labels, then show fills them in. A press
 * on a switch calls Toggle with its index, which writes one preference, hands the sound settings
 * on and calls show again. The component keeps no copy of a setting, so what is on screen comes
 * from the preferences each time.
 */
#include "shell/grown_ups_corner.h"

#include <string>

#include "shell/grown_ups.h"
#include "shell/languages.h"
#include "shell/overlay.h"

namespace tb {

namespace {

constexpr const char* kName = "GrownUpsCorner";
constexpr int kSort = 280;  // over the menu, under the gate
constexpr float kFaint = 0.35f;

// The position here is the number the button passes to Toggle, and show uses the same order for
// its states, alphas and words. A new switch needs its entry at the same place in each.
constexpr const char* kArt[GrownUpsCorner::kSwitches] = {
    "corner-music", "corner-sound", "corner-easy", "corner-hand", "corner-timer", "corner-switch", "corner-language",
};
// Two rows of icons, each with its label under it.
constexpr float kColumnX[] = {-3.0f, -1.0f, 1.0f, 3.0f};
constexpr float kRowY[] = {1.05f, -0.5f};
// Columns stand 2 units apart, so labels fitted to 1.85 leave 0.15 between neighbours.
constexpr float kIconScale = 0.8f, kLabelBelow = 0.75f, kLabelSize = 0.24f, kLabelWidth = 1.85f;
constexpr float kTitleSize = 0.4f, kTitleWidth = 7.0f, kAdsSize = 0.2f, kAdsWidth = 7.6f;
// Divided by the icon's scale because the button sits on the scaled icon: 1.3 / 0.8 = 1.625, which
// the scale of 0.8 brings back to 1.3 world units.
constexpr Vec2 kPressSize{1.3f / kIconScale, 1.3f / kIconScale};  // a grown-up's finger, whatever the icon's size

// Cells fill row by row, four to a row: n = 5 gives column 1 and row 1, so the icon is at (-1,
// -0.5) and its label at (-1, -1.25).
Vec3 iconAt(int n) { return {kColumnX[n % 4], kRowY[n / 4], -0.5f}; }
Vec3 labelAt(int n) { return {kColumnX[n % 4], kRowY[n / 4] - kLabelBelow, 0}; }

std::string iconName(int n) { return "CornerIcon" + std::to_string(n); }
std::string labelName(int n) { return "CornerLabel" + std::to_string(n); }

}  // namespace

bool GrownUpsCorner::isOpen(World& world) {
    Object* o = world.tryFind(kName);
    // A corner already marked destroyed counts as closed, even if the lookup by name still finds
    // it.
    return o && !o->destroyed() && o->activeInHierarchy();
}

GrownUpsCorner& GrownUpsCorner::open(World& w) {
    Object& root = overlay::root(w, kName, -4);
    auto& corner = root.add<GrownUpsCorner>();
    // The sort values climb from the shade at 280 through the panel at 281 and the icons and
    // labels at 282 to the close button at 283, so each layer draws over the one before.
    Object& shade = overlay::sprite(w, "CornerShade", root, "gate-shade", {0, 0, 0}, kSort);
    shade.setLocalScale({40, 24, 1});
    shade.get<Sprite>()->scenery = true;  // it covers the whole screen, margins included
    Object& panel = overlay::sprite(w, "CornerPanel", root, "dialog-panel", {0, 0, 0}, kSort + 1);
    panel.setLocalScale({1.3f, 1.3f, 1});
    overlay::label(w, "CornerTitle", root, "", {0, 1.8f, 0}, kTitleSize, kSort + 2);
    for (int n = 0; n <= kSwitches; ++n) {
        // The privacy notice ends the second row.
        const bool privacy = n == kSwitches;
        Object& icon = overlay::sprite(w, privacy ? "CornerPrivacy" : iconName(n), root,
                                       privacy ? "privacy-btn" : kArt[n], iconAt(n), kSort + 2);
        icon.setLocalScale({kIconScale, kIconScale, 1});
        overlay::button(icon, root, privacy ? "Privacy" : "Toggle", privacy ? 0 : n, kPressSize);
        overlay::label(w, privacy ? "CornerPrivacyLabel" : labelName(n), root, "", labelAt(n), kLabelSize, kSort + 2);
    }
    overlay::label(w, "CornerAds", root, "", {0, -1.78f, 0}, kAdsSize, kSort + 2);
    Object& close = overlay::sprite(w, "CornerClose", root, "no-btn", {4.15f, 2.3f, -0.5f}, kSort + 3);
    close.setLocalScale({0.7f, 0.7f, 1});
    overlay::button(close, root, "Close", 0, {1.1f, 1.1f});
    // Comes last because show looks up the icons and labels by name and needs them to exist.
    corner.show();
    return corner;
}

void GrownUpsCorner::show() {
    World& w = world();
    const GrownUpSettings s = GrownUpSettings::of(w);
    const GrownUpWords& words = grownUpWords(w);
    auto onOff = [&](bool on) { return std::string(on ? words.on : words.off); };
    const int chosen = w.device().prefs().getInt(kLanguageKey, 0);
    // Languages are stored from 1 up to kCount; 0 or a value outside that range shows as following
    // the device.
    const bool languageChosen = chosen >= 1 && chosen <= static_cast<int>(Language::kCount);
    const std::string state[kSwitches] = {
        onOff(s.music),
        s.soundLevel == 2   ? words.full
        : s.soundLevel == 1 ? words.soft
                            : words.off,
        onOff(s.easyPlacement),
        onOff(s.assistedPlay),
        s.playMinutes ? std::to_string(s.playMinutes) + words.minutes : words.off,
        onOff(s.oneSwitch),
        languageChosen ? words.ownName : words.followsDevice,
    };
    // Off is faint at 0.35, soft sound is 0.7 and on is 1. The language icon stays at 1, as it has
    // no off state.
    const float alpha[kSwitches] = {s.music ? 1 : kFaint,
                                    s.soundLevel == 2   ? 1
                                    : s.soundLevel == 1 ? 0.7f
                                                        : kFaint,
                                    s.easyPlacement ? 1 : kFaint,
                                    s.assistedPlay ? 1 : kFaint,
                                    s.playMinutes ? 1 : kFaint,
                                    s.oneSwitch ? 1 : kFaint,
                                    1};
    // Every label is fitted in the device's own font, so no language runs into its neighbour.
    auto put = [&](const std::string& name, std::string text, float size, float width) {
        if (auto* t = w.find(name).get<Text>()) {
            t->text = std::move(text);
            overlay::fit(w, *t, size, width);
        }
    };
    for (int n = 0; n < kSwitches; ++n) {
        if (auto* sprite = w.find(iconName(n)).get<Sprite>()) sprite->color = {1, 1, 1, alpha[n]};
        put(labelName(n), std::string(words.switches[n]) + "\n" + state[n], kLabelSize, kLabelWidth);
    }
    put("CornerTitle", words.cornerTitle, kTitleSize, kTitleWidth);
    put("CornerPrivacyLabel", words.privacy, kLabelSize, kLabelWidth);
    put("CornerAds", words.ads, kAdsSize, kAdsWidth);
}

void GrownUpsCorner::Toggle(int which) {
    Prefs& prefs = world().device().prefs();
    // Stepping starts from the checked settings, not the raw preference: a stored music value of 5
    // reads as the default, on, so the press writes 0.
    const GrownUpSettings s = GrownUpSettings::of(world());
    switch (which) {
        case kMusic:
            prefs.setInt(kMusicKey, s.music ? 0 : 1);
            break;
        case kSound:
            prefs.setInt(kSoundLevelKey, nextSoundLevel(s.soundLevel));
            break;
        case kEasyPlacement:
            prefs.setInt(kEasyPlacementKey, s.easyPlacement ? 0 : 1);
            break;
        case kAssistedPlay:
            prefs.setInt(kAssistedPlayKey, s.assistedPlay ? 0 : 1);
            break;
        case kPlayTimer:
            prefs.setInt(kPlayMinutesKey, nextPlayMinutes(s.playMinutes));
            break;
        case kOneSwitch:
            prefs.setInt(kOneSwitchKey, s.oneSwitch ? 0 : 1);
            break;
        case kLanguage: {
            // The device's choice, then each language in turn, then the device's again.
            const int choices = static_cast<int>(Language::kCount) + 1;
            const int now = prefs.getInt(kLanguageKey, 0);
            // With three languages the values would run 0, 1, 2, 3 and back to 0. A stored value
            // out of range is shown as the device's choice, so it steps to 1 just as 0 does.
            prefs.setInt(kLanguageKey, now >= 0 && now < choices ? (now + 1) % choices : 1);
            break;
        }
        // An unknown index returns before the sound and the labels are touched, so it changes
        // nothing.
        default:
            return;
    }
    GrownUps::install(world());  // the sound at once, not a frame later
    show();
}

void GrownUpsCorner::update() {
    if (world().input().backDown()) Close();
}

void GrownUpsCorner::Privacy() {
    Close();
    // The corner closes even when there is no MainMenu object to receive the call.
    if (Object* menu = world().tryFind("MainMenu")) world().send(*menu, "PrivatePolicyCalling");
}

void GrownUpsCorner::Close() { world().destroy(object()); }

// These names must match the strings open gives to its buttons, since a press reaches its method
// by name.
void registerGrownUpsCorner(Registry& r) {
    r.add<GrownUpsCorner>()
        .op("Toggle", &GrownUpsCorner::Toggle)
        .op("Privacy", &GrownUpsCorner::Privacy)
        .op("Close", &GrownUpsCorner::Close);
}

}  // namespace tb
