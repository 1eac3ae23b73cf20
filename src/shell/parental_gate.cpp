#include "shell/parental_gate.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ads/ad_audience.h"
#include "content/settings.h"
#include "interaction/pico_button.h"
#include "shell/languages.h"
#include "shell/overlay.h"

namespace tb {

namespace {

using overlay::button;
using overlay::label;
using overlay::sprite;

constexpr const char* kName = "ParentalGate";
constexpr int kSort = 300;  // over every stage's arrow, buttons and particles
constexpr float kDotSpacing = 0.45f;
constexpr float kRestingAlpha = 0.35f;
constexpr Vec2 kPressSize{1.1f, 1.1f};  // a key or the cross: a full unit for a grown-up's finger

// What outlives one gate: the wrong answers in a row and the pad's rest. They are kept in
// memory for the run and stored with the wall clock, so quitting and starting the game again
// is no way round the rest either.
struct Penalty {
    int wrongInARow = 0;
    double lastWrongAt = -1e9, restUntil = 0, restLength = 0;
    bool backHeldByGate = false;
    bool restored = false;  // what the last run stored has been read
};

constexpr const char* kWrongKey = "GateWrongInARow";
constexpr const char* kLastWrongKey = "GateLastWrong";  // whole seconds after kStoredEpoch, rounded up
constexpr double kStoredEpoch = 1.7e9;                  // late 2023: the seconds fit an int for decades

double restAfter(int wrongInARow) {
    return std::min(ParentalGate::kLongestPause,
                    ParentalGate::kFirstPause * std::pow(2.0, std::min(wrongInARow - 1, 30)));
}

// A new run takes up where the last one left off: the time since the last wrong answer goes
// by the wall clock, and a clock set back counts as no time passed, so the rest is never
// longer than it was when it began.
void restore(World& w, Penalty& p) {
    const Prefs& prefs = w.device().prefs();
    const int wrong = prefs.getInt(kWrongKey, 0);
    if (wrong <= 0 || !prefs.hasKey(kLastWrongKey)) return;
    const double ago = std::max(0.0, w.device().wallClock() - (kStoredEpoch + prefs.getInt(kLastWrongKey, 0)));
    p.wrongInARow = std::min(wrong, 1000);
    p.lastWrongAt = w.realTime() - ago;
    p.restLength = restAfter(p.wrongInARow);
    p.restUntil = p.lastWrongAt + p.restLength;
}

void store(World& w, const Penalty& p) {
    Prefs& prefs = w.device().prefs();
    if (p.wrongInARow == 0 && !prefs.hasKey(kWrongKey)) return;  // nothing to forget
    const double since = std::ceil(w.device().wallClock() - kStoredEpoch);
    prefs.setInt(kWrongKey, p.wrongInARow);
    prefs.setInt(kLastWrongKey, static_cast<int>(std::clamp(since, -2e9, 2e9)));
}

Penalty& penalty(World& w) {
    Penalty& p = w.state<Penalty>();
    if (!p.restored) {
        p.restored = true;
        restore(w, p);
    }
    return p;
}

void setAlpha(Object* o, float a) {
    if (!o) return;
    if (auto* s = o->get<Sprite>()) s->color.a = a;
    if (auto* t = o->get<Text>()) t->color.a = a;
}

}  // namespace

bool ParentalGate::isOpen(World& world) {
    Object* o = world.tryFind(kName);
    return o && !o->destroyed() && o->activeInHierarchy();
}

bool ParentalGate::holdsBack(World& world) {
    Penalty& p = penalty(world);
    if (!world.input().backHeld()) p.backHeldByGate = false;
    return isOpen(world) || p.backHeldByGate;
}

ParentalGate& ParentalGate::open(World& w, std::function<void()> onPass) {
    auto& gate = overlay::root<ParentalGate>(w, kName, -5);
    Object& root = gate.object();
    gate.onPass = std::move(onPass);

    Object& shade = sprite(w, "GateShade", root, "gate-shade", {0, 0, 0}, kSort);
    shade.setLocalScale({40, 24, 1});
    shade.get<Sprite>()->scenery = true;  // it covers the whole screen, margins included
    sprite(w, "GatePanel", root, "dialog-panel", {0, 0, 0}, kSort + 1);
    label(w, "GatePrompt", root, "", {0, 1.3f, 0}, kPromptSize, kSort + 2);
    for (int i = 0; i < kLength; ++i) {
        const float x = kDotSpacing * (static_cast<float>(i) - (kLength - 1) / 2.0f);
        sprite(w, "GateDot" + std::to_string(i), root, "gate-dot", {x, 0.72f, -0.5f}, kSort + 2);
    }
    sprite(w, "GateRest", root, "gate-rest", {0, 0.72f, -0.5f}, kSort + 2);
    // Two rows of five keys, each a full unit wide for a grown-up's finger.
    for (int n = 0; n < 10; ++n) {
        const float x = -2.3f + 1.15f * static_cast<float>(n % 5);
        const float y = n < 5 ? 0.02f : -1.03f;
        Object& key = sprite(w, "GateKey" + std::to_string(n), root, "gate-key", {x, y, -0.5f}, kSort + 2);
        label(w, "GateDigit" + std::to_string(n), key, std::to_string(n), {0, 0, 0}, 0.6f, kSort + 3);
        button(key, root, "Digit", n, kPressSize);
        // No pause after a tap: a grown-up types a digit twice in a row at an even pace. The
        // key still grows and darkens while pressed.
        key.get<PicoButton>()->pressedWaitTime = 0;
    }
    Object& close = sprite(w, "GateClose", root, "no-btn", {3.05f, 1.75f, -0.5f}, kSort + 3);
    close.setLocalScale({0.75f, 0.75f, 1});
    button(close, root, "Close", 0, kPressSize);
    gate.ask();
    gate.showPad(!gate.resting());
    return gate;
}

std::string ParentalGate::question() const {
    const GrownUpWords& words = grownUpWords(world());
    std::string q = std::string(words.gatePrompt) + "\n";
    for (int i = 0; i < kLength; ++i) q += std::string(i ? words.numberSeparator : "") + words.numbers[answer[i]];
    return q;
}

void ParentalGate::ask() {
    for (int& a : answer) a = static_cast<int>(world().random().next() % 10);
    entered = 0;
    if (Object* p = world().tryFind("GatePrompt"))
        if (auto* t = p->get<Text>()) {
            t->text = question();
            // Shrunk to fit in the device's own font: a wide face must not run under the cross.
            overlay::fit(world(), *t, kPromptSize, kPromptWidth);
        }
    showProgress();
}

void ParentalGate::showProgress() {
    for (int i = 0; i < kLength; ++i) setAlpha(world().tryFind("GateDot" + std::to_string(i)), i < entered ? 1 : 0.25f);
}

bool ParentalGate::resting() const { return world().realTime() < penalty(world()).restUntil; }

void ParentalGate::showPad(bool usable) {
    padUsable_ = usable;
    for (int n = 0; n < 10; ++n) {
        Object* key = world().tryFind("GateKey" + std::to_string(n));
        if (!key) continue;
        setAlpha(key, usable ? 1 : kRestingAlpha);
        setAlpha(world().tryFind("GateDigit" + std::to_string(n)), usable ? 1 : kRestingAlpha);
        if (auto* b = key->get<PicoButton>()) b->setEnabled(usable);
    }
    // While the pad rests its dots give way to a bar that runs down to the end of the pause.
    for (int i = 0; i < kLength; ++i)
        if (Object* d = world().tryFind("GateDot" + std::to_string(i))) d->setActive(usable);
    if (Object* bar = world().tryFind("GateRest")) bar->setActive(!usable);
}

void ParentalGate::update() {
    Penalty& p = penalty(world());
    if (world().input().backDown()) {
        p.backHeldByGate = true;
        Close();
        return;
    }
    const bool rest = resting();
    if (rest == padUsable_) showPad(!rest);
    if (rest)
        if (Object* bar = world().tryFind("GateRest")) {
            const double left = (p.restUntil - world().realTime()) / std::max(p.restLength, 1e-6);
            bar->setLocalScale({static_cast<float>(std::clamp(left, 0.0, 1.0)), 1, 1});
        }
}

void ParentalGate::Digit(int n) {
    if (entered >= kLength || resting() || object().destroyed()) return;
    if (n != answer[entered]) {
        // A wrong key: a new question, the dots empty, and the pad rests for longer each time.
        Penalty& p = penalty(world());
        const double now = world().realTime();
        if (now - p.lastWrongAt > kForgiveAfter) p.wrongInARow = 0;
        p.lastWrongAt = now;
        ++p.wrongInARow;
        p.restLength = restAfter(p.wrongInARow);
        p.restUntil = now + p.restLength;
        store(world(), p);
        ask();
        showPad(false);
        return;
    }
    ++entered;
    showProgress();
    if (entered < kLength) return;
    penalty(world()).wrongInARow = 0;
    store(world(), penalty(world()));
    auto pass = std::move(onPass);
    onPass = nullptr;
    world().destroy(object());
    if (pass) pass();
}

void ParentalGate::Close() {
    onPass = nullptr;
    world().destroy(object());
}

void leaveBehindGate(World& w, const std::string& url) {
    bool gateOn = true;
    const auto j = readSettings(w.content());
    if (j.is_object())  // the ad manager reports a broken file
        if (auto g = j.find("parentalGate"); g != j.end() && g->is_boolean()) gateOn = g->get<bool>();
    // Only through the device, which opens nothing but web and store links.
    auto open = [&w, url] {
        if (!w.device().openUrl(url)) w.log().error("The link was refused: " + url);
    };
    if (!gateOn) {
        open();
        return;
    }
    if (ParentalGate::isOpen(w)) return;  // a second tap while the question is up
    ParentalGate::open(w, open);
}

void registerParentalGate(Registry& r) {
    r.add<ParentalGate>().op("Digit", &ParentalGate::Digit).op("Close", &ParentalGate::Close);
}

}  // namespace tb
