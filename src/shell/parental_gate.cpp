#include "shell/parental_gate.h"

#include "interaction/pico_button.h"

namespace tb {

namespace {

constexpr const char* kName = "ParentalGate";
constexpr const char* kWords[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
constexpr int kSort = 300;  // over every stage's arrow, buttons and particles

Object& sprite(World& w, const std::string& name, Object& parent, const char* art, Vec3 at, int sort) {
    Object& o = w.create(name, &parent);
    o.setLocalPosition(at);
    auto& s = o.add<Sprite>();
    s.frameName = art;
    s.sortingOrder = sort;
    s.resolve();
    return o;
}

Text& label(World& w, const std::string& name, Object& parent, std::string text, Vec3 at, float size, int sort) {
    Object& o = w.create(name, &parent);
    o.setLocalPosition(at);
    auto& t = o.add<Text>();
    t.text = std::move(text);
    t.fontSize = size;
    t.sortingOrder = sort;
    return t;
}

void button(Object& o, Object& target, const char* touchUp, int number) {
    auto& box = o.add<BoxCollider>();
    box.size = {1.1f, 1.1f, 0.2f};
    auto& b = o.add<PicoButton>();
    b.targetObject.set(&target);
    b.TouchUp = touchUp;
    b.ObjectNumber = number;
    b.buttonPressedSound = "button-pressed";
}

}  // namespace

bool ParentalGate::isOpen(World& world) {
    Object* o = world.tryFind(kName);
    return o && !o->destroyed() && o->activeInHierarchy();
}

ParentalGate& ParentalGate::open(World& w, std::function<void()> onPass) {
    Vec2 c{};
    if (Camera* cam = w.mainCamera()) c = {cam->object().position().x, cam->object().position().y};
    // Nearer the camera than the scene: the gate's cover takes every press meant for it.
    Object& root = w.create(kName);
    root.setPosition({c.x, c.y, -5});
    auto& gate = root.add<ParentalGate>();
    gate.onPass = std::move(onPass);
    auto& cover = root.add<BoxCollider>();
    cover.size = {100, 100, 0.2f};

    Object& shade = sprite(w, "GateShade", root, "gate-shade", {0, 0, 0}, kSort);
    shade.setLocalScale({40, 24, 1});
    shade.get<Sprite>()->scenery = true;  // it covers the whole screen, margins included
    sprite(w, "GatePanel", root, "dialog-panel", {0, 0, 0}, kSort + 1);
    for (int i = 0; i < kLength; ++i) gate.answer[i] = static_cast<int>(w.random().next() % 10);
    std::string ask = "For grown-ups: tap";
    for (int i = 0; i < kLength; ++i) ask += std::string(i ? ", " : " ") + kWords[gate.answer[i]];
    label(w, "GatePrompt", root, ask, {0, 1.3f, 0}, 0.36f, kSort + 2);
    label(w, "GateProgress", root, "", {0, 0.8f, 0}, 0.4f, kSort + 2);
    gate.showProgress();
    // Two rows of five keys, each a full unit wide for a grown-up's finger.
    for (int n = 0; n < 10; ++n) {
        const float x = -2.3f + 1.15f * static_cast<float>(n % 5);
        const float y = n < 5 ? 0.02f : -1.03f;
        Object& key = sprite(w, "GateKey" + std::to_string(n), root, "gate-key", {x, y, -0.5f}, kSort + 2);
        label(w, "GateDigit" + std::to_string(n), key, std::to_string(n), {0, 0, 0}, 0.6f, kSort + 3);
        button(key, root, "Digit", n);
    }
    Object& close = sprite(w, "GateClose", root, "no-btn", {3.05f, 1.75f, -0.5f}, kSort + 3);
    close.setLocalScale({0.75f, 0.75f, 1});
    button(close, root, "Close", 0);
    return gate;
}

void ParentalGate::showProgress() {
    progress_.clear();
    for (int i = 0; i < kLength; ++i)
        progress_ += std::string(i ? " " : "") + (i < entered ? std::to_string(answer[i]) : "_");
    if (Object* p = world().tryFind("GateProgress"))
        if (auto* t = p->get<Text>()) t->text = progress_;
}

void ParentalGate::Digit(int n) {
    if (entered >= kLength) return;
    // A wrong key starts over: random tapping must not creep up on the answer.
    entered = n == answer[entered] ? entered + 1 : 0;
    showProgress();
    if (entered < kLength) return;
    auto pass = std::move(onPass);
    onPass = nullptr;
    world().destroy(object());
    if (pass) pass();
}

void ParentalGate::Close() {
    onPass = nullptr;
    world().destroy(object());
}

void registerParentalGate(Registry& r) {
    r.add<ParentalGate>().op("Digit", &ParentalGate::Digit).op("Close", &ParentalGate::Close);
}

}  // namespace tb
