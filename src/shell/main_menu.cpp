#include "shell/main_menu.h"

#include "ads/mob_ads_network.h"
#include "interaction/pico_button.h"
#include "shell/grown_ups_corner.h"
#include "shell/parental_gate.h"
#include "shell/rate.h"

namespace tb {

void MainMenu::start() {
    if (MobAdsNetwork* ads = MobAdsNetwork::instance) {
        if (ads->initialized)
            ads->showBanner();
        else
            ads->InitializeAds();
    }
    chek = true;
    Object& title = find("Title");
    moveTo(title,
           {.x = -2.2151f, .y = 3.4703f, .time = 1, .delay = 0.5f, .ease = Ease::OutBounce, .onComplete = "BtnsM"});
    title.rotate({0, 0, 5});
    // From +5 to -5 at 10 degrees a second: one swing a second for as long as the menu shows.
    rotateTo(title, {.z = -5, .speed = 10, .ease = Ease::Linear, .loop = Loop::PingPong});
}

void MainMenu::BtnsM() {
    moveTo(find("PlayBtn"), {.x = -0.3692f, .y = -2.1905f, .time = 1, .ease = Ease::OutBounce});
    moveTo(find("RateBtn"), {.x = -2.2394f, .y = -2.5645f, .time = 1, .delay = 0.1f, .ease = Ease::OutBounce});
    scaleTo(find("PlayBtn"), {.x = 1.1f, .y = 1.1f, .time = 1, .ease = Ease::Linear, .loop = Loop::PingPong});
}

void MainMenu::update() {
    // Held, not pressed: holding the key opens the dialog once, since chek is then false. A
    // press let go within the frame counts too (the browser's back button sends both at once).
    // The grown-ups' question over the menu keeps the key to itself, and the hold that
    // closed it asks nothing more; so does the grown-ups' corner. Asked every frame, so that
    // it sees the key let go.
    const bool gateHasBack = ParentalGate::holdsBack(world());
    const Input& in = world().input();
    const bool held = in.backHeld() || in.backDown();
    if (!held) backTaken_ = false;
    if (held && GrownUpsCorner::isOpen(world())) backTaken_ = true;
    if (held && chek && !gateHasBack && !backTaken_) {
        chek = false;
        setShown(Dialogbox, true);
        setMenuButtons(false);
        setShown(PrivacyPolicyBTn, false);
    }
}

void MainMenu::No() {
    chek = true;
    setShown(Dialogbox, false);
    setMenuButtons(true);
    setShown(PrivacyPolicyBTn, true);
}

void MainMenu::Yes() { world().quit(); }

void MainMenu::PrivatePolicyCalling() {
    chek = false;
    setMenuButtons(false);
    setShown(PrivacyPolicyBTn, false);
    setShown(PrivacyPolicy, true);
}

void MainMenu::OkBtnCalling() {
    chek = true;
    setShown(PrivacyPolicy, false);
    setShown(PrivacyPolicyBTn, true);
    setMenuButtons(true);
}

void MainMenu::Play() { loadScene(1); }

void MainMenu::Rate() { requestRate(*this); }

void MainMenu::GrownUps() {
    World& w = world();
    if (!chek || ParentalGate::isOpen(w) || GrownUpsCorner::isOpen(w)) return;
    ParentalGate::open(w, [&w] { GrownUpsCorner::open(w); });
}

// Under the exit question or the notice the menu's buttons sleep, the padlock with them: a
// control that gives its pressed look and sound and then does nothing is worse than none.
void MainMenu::setMenuButtons(bool on) {
    for (const char* name : {"PlayBtn", "RateBtn", "GrownUpsBtn"}) {
        Object& o = find(name);
        if (auto* b = o.get<PicoButton>()) b->setEnabled(on);
        if (auto* s = o.get<Sprite>()) s->shade = on ? Color{} : kAsleepShade;
    }
}

void MainMenu::setShown(ObjectRef& ref, bool on) {
    if (Object* o = ref.get(world())) o->setActive(on);
}

void registerMainMenu(Registry& r) {
    r.add<MainMenu>()
        .field("Dialogbox", &MainMenu::Dialogbox)
        .field("PrivacyPolicy", &MainMenu::PrivacyPolicy)
        .field("PrivacyPolicyBTn", &MainMenu::PrivacyPolicyBTn)
        .op("BtnsM", &MainMenu::BtnsM)
        .op("Play", &MainMenu::Play)
        .op("Rate", &MainMenu::Rate)
        .op("Yes", &MainMenu::Yes)
        .op("No", &MainMenu::No)
        .op("PrivatePolicyCalling", &MainMenu::PrivatePolicyCalling)
        .op("OkBtnCalling", &MainMenu::OkBtnCalling)
        .op("GrownUps", &MainMenu::GrownUps);
}

}  // namespace tb
