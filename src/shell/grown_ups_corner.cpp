#include "shell/grown_ups_corner.h"

#include <string>

#include "shell/grown_ups.h"
#include "shell/overlay.h"

namespace tb {

namespace {

constexpr const char* kName = "GrownUpsCorner";
constexpr int kSort = 280;  // over the menu, under the gate
constexpr float kFaint = 0.35f;

struct SwitchLook {
    const char* art;
    const char* title;
};
constexpr SwitchLook kLooks[GrownUpsCorner::kSwitches] = {
    {"corner-music", "Music"},       {"corner-sound", "Sounds"},     {"corner-easy", "Easy placing"},
    {"corner-hand", "Helping hand"}, {"corner-timer", "Play timer"},
};

// Says that settings work for this run only; made the first time the device cannot keep them.
void showNotKept(World& w, Object& root) {
    if (w.tryFind("CornerNotKept")) return;
    overlay::sprite(w, "CornerNotKept", root, "corner-not-kept", {-3.55f, 1.85f, 0}, kSort + 2);
    overlay::label(w, "CornerNotKeptLabel", root, "Not saved", {-2.55f, 1.85f, 0}, 0.24f, kSort + 2);
}

std::string iconName(int n) { return "CornerIcon" + std::to_string(n); }
std::string labelName(int n) { return "CornerLabel" + std::to_string(n); }

}  // namespace

bool GrownUpsCorner::isOpen(World& world) {
    Object* o = world.tryFind(kName);
    return o && !o->destroyed() && o->activeInHierarchy();
}

GrownUpsCorner& GrownUpsCorner::open(World& w) {
    Object& root = overlay::root(w, kName, -4);
    auto& corner = root.add<GrownUpsCorner>();
    Object& shade = overlay::sprite(w, "CornerShade", root, "gate-shade", {0, 0, 0}, kSort);
    shade.setLocalScale({40, 24, 1});
    shade.get<Sprite>()->scenery = true;  // it covers the whole screen, margins included
    Object& panel = overlay::sprite(w, "CornerPanel", root, "dialog-panel", {0, 0, 0}, kSort + 1);
    panel.setLocalScale({1.3f, 1.3f, 1});
    overlay::label(w, "CornerTitle", root, "For grown-ups", {0, 1.85f, 0}, 0.4f, kSort + 2);
    for (int n = 0; n < kSwitches; ++n) {
        const float x = -3.3f + 1.65f * static_cast<float>(n);
        Object& icon = overlay::sprite(w, iconName(n), root, kLooks[n].art, {x, 0.75f, -0.5f}, kSort + 2);
        overlay::button(icon, root, "Toggle", n, {1.3f, 1.3f});
        overlay::label(w, labelName(n), root, "", {x, -0.25f, 0}, 0.24f, kSort + 2);
    }
    Object& privacy = overlay::sprite(w, "CornerPrivacy", root, "privacy-btn", {-3.3f, -1.45f, -0.5f}, kSort + 2);
    overlay::button(privacy, root, "Privacy", 0, {1.2f, 1.2f});
    overlay::label(w, "CornerPrivacyLabel", root, "Privacy notice", {-1.75f, -1.45f, 0}, 0.24f, kSort + 2);
    overlay::label(w, "CornerAds", root, "Ads: for children, always\n(the game sets this)", {1.9f, -1.45f, 0}, 0.24f,
                   kSort + 2);
    Object& close = overlay::sprite(w, "CornerClose", root, "no-btn", {4.15f, 2.3f, -0.5f}, kSort + 3);
    close.setLocalScale({0.7f, 0.7f, 1});
    overlay::button(close, root, "Close", 0, {1.1f, 1.1f});
    corner.show();
    return corner;
}

void GrownUpsCorner::show() {
    const GrownUpSettings s = GrownUpSettings::of(world());
    auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
    const std::string state[kSwitches] = {
        onOff(s.music),        s.soundLevel == 2 ? "full" : s.soundLevel == 1 ? "soft" : "off", onOff(s.easyPlacement),
        onOff(s.assistedPlay), s.playMinutes ? std::to_string(s.playMinutes) + " min" : "off",
    };
    const float alpha[kSwitches] = {s.music ? 1 : kFaint,
                                    s.soundLevel == 2   ? 1
                                    : s.soundLevel == 1 ? 0.7f
                                                        : kFaint,
                                    s.easyPlacement ? 1 : kFaint, s.assistedPlay ? 1 : kFaint,
                                    s.playMinutes ? 1 : kFaint};
    for (int n = 0; n < kSwitches; ++n) {
        if (auto* sprite = world().find(iconName(n)).get<Sprite>()) sprite->color = {1, 1, 1, alpha[n]};
        if (auto* t = world().find(labelName(n)).get<Text>()) t->text = std::string(kLooks[n].title) + "\n" + state[n];
    }
    if (!world().device().prefs().kept()) showNotKept(world(), object());
}

void GrownUpsCorner::Toggle(int which) {
    Prefs& prefs = world().device().prefs();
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
    if (Object* menu = world().tryFind("MainMenu")) world().send(*menu, "PrivatePolicyCalling");
}

void GrownUpsCorner::Close() { world().destroy(object()); }

void registerGrownUpsCorner(Registry& r) {
    r.add<GrownUpsCorner>()
        .op("Toggle", &GrownUpsCorner::Toggle)
        .op("Privacy", &GrownUpsCorner::Privacy)
        .op("Close", &GrownUpsCorner::Close);
}

}  // namespace tb
