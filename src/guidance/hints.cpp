#include "guidance/hints.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "effects/effects.h"
#include "guidance/drag_advice.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "shell/grown_ups_corner.h"
#include "shell/parental_gate.h"
#include "stages/stage.h"

namespace tb {

namespace {

constexpr float kFaint = 141.0f / 255.0f;  // the faint of a target while its part is held
constexpr const char* kRingArt = "hint-ring";
constexpr const char* kDoneArt = "done-tick";
constexpr const char* kHandArt = "demo-hand";
constexpr Vec2 kFingertip{40.0f / 110, 1 - 8.0f / 140};  // in the hand's art, from the left and the bottom
constexpr float kCopyAlpha = 0.55f;
constexpr int kCopySort = 50, kHandSort = 60;  // as a held part and the helping hand
constexpr float kReachDownBelow = -1.8f;       // world y of a press spot

float smooth(float k) {
    k = std::clamp(k, 0.0f, 1.0f);
    return k * k * (3 - 2 * k);
}

// The world size of what a finger presses, for the ring to go round it.
Vec2 pressSize(Object& o) {
    const Vec3 s = o.lossyScale();
    Vec2 size{1, 1};
    if (auto* b = o.get<BoxCollider>(); b && b->size.x > 0 && b->size.y > 0)
        size = {b->size.x, b->size.y};
    else if (auto* sp = o.get<Sprite>())
        size = sp->size();
    return {std::fabs(size.x * s.x), std::fabs(size.y * s.y)};
}

}  // namespace

// ---------------------------------------------------------------- IdleHints

void IdleHints::start() {
    on_ = world().device().prefs().getInt("IdleHints", 1) != 0;
    idleSince_ = world().time();
}

bool IdleHints::touched() const {
    const Input& in = world().input();
    return !in.touches().empty() || in.mouseHeld() || in.mouseDown();
}

IdleHints::Wait IdleHints::waiting() {
    World& w = world();
    if (ParentalGate::isOpen(w) || GrownUpsCorner::isOpen(w)) return {};  // a grown-up's turn
    // A part to place or an armed tool comes first, with its target to show faintly.
    if (Object* armed = nextToTake(w)) {
        Object* target = w.tryFind(targetOf(armed->name()));
        return {armed->id(), target ? target->id() : ObjectId{}};
    }
    Object* button = nextLiveButton(w, [](const PicoButton& b) { return !forGrownUps(b); });
    return {button ? button->id() : ObjectId{}, {}};
}

void IdleHints::showHint(const Wait& next) {
    if (next.live == shown_.live) return;
    World& w = world();
    if (Object* o = w.get(shown_.live); o && w.onEffect) w.onEffect({EffectEvent::Kind::Hint, o->name(), "hide"});
    shown_ = next;
    if (Object* o = w.get(shown_.live); o && w.onEffect) w.onEffect({EffectEvent::Kind::Hint, o->name(), "show"});
    if (w.get(shown_.target)) demonstrate(shown_);
}

void IdleHints::demonstrate(const Wait& part) {
    World& w = world();
    demo_ = part;
    demoStart_ = w.time();
    firstShown_ = true;
    if (Object* o = w.get(part.live); o && w.onEffect) w.onEffect({EffectEvent::Kind::Hint, o->name(), "demonstrate"});
}

void IdleHints::update() {
    if (!on_) return;
    World& w = world();
    // A part waiting for the child to drag it to its place (a tool has no place).
    Wait part;
    if (Object* armed = nextToTake(w))
        if (Object* place = w.tryFind(targetOf(armed->name()))) part = {armed->id(), place->id()};
    if (touched()) {
        idleSince_ = w.time();
        showHint({});
        demo_ = {};                         // the child's own hand is at work
        if (part.live) firstShown_ = true;  // and has found the part without being shown
        return;
    }
    if (demo_.live && w.time() - demoStart_ >= kDemoSeconds) demo_ = {};
    // The first part of a stage is shown once it has come to rest, not while it slides in.
    if (!firstShown_ && part.live && !w.tweens().moving(part.live)) demonstrate(part);
    if (w.time() - idleSince_ < idleSeconds) return;
    showHint(waiting());
}

Object* IdleHints::demonstrated() const {
    return demo_.live && world().get(demo_.target) ? world().get(demo_.live) : nullptr;
}

void IdleHints::drawDemonstration(DrawListBuilder& out) const {
    Object* part = demonstrated();
    Object* place = world().get(demo_.target);
    const Sprite* partSprite = part ? part->get<Sprite>() : nullptr;
    const Sprite* placeSprite = place ? place->get<Sprite>() : nullptr;
    if (!partSprite || !partSprite->currentFrame() || !placeSprite || !placeSprite->currentFrame()) return;
    // The hand comes and presses (0.5 s), carries the copy to its place (1.4 s), lifts (0.5 s).
    const float t = static_cast<float>(world().time() - demoStart_);
    const float carry = smooth((t - 0.5f) / 1.4f);
    const float lift = smooth((t - 1.9f) / 0.5f);
    const float press = smooth((t - 0.2f) / 0.3f);
    const Vec3 from = part->position(), to = place->position();
    const Vec2 copyAt{from.x + (to.x - from.x) * carry, from.y + (to.y - from.y) * carry};

    const SpriteFrame* f = partSprite->currentFrame();
    const Vec3 fromScale = part->lossyScale();
    const Vec2 fromSize{f->size.x * fromScale.x, f->size.y * fromScale.y};
    const SpriteFrame* pf = placeSprite->currentFrame();
    const Vec3 toScale = place->lossyScale();
    const Vec2 toSize{pf->size.x * toScale.x, pf->size.y * toScale.y};
    DrawItem copy;
    copy.art = f->art;
    copy.pos = copyAt;
    copy.size = {fromSize.x + (toSize.x - fromSize.x) * carry, fromSize.y + (toSize.y - fromSize.y) * carry};
    copy.pivot = f->pivot;
    // Turned the short way from the part's angle to its place's, as a hand would turn it.
    const float fromAngle = part->eulerAngles().z, turn = std::remainder(place->eulerAngles().z - fromAngle, 360.0f);
    copy.rotation = fromAngle + turn * carry;
    copy.tint = {1, 1, 1, kCopyAlpha * press * (1 - lift)};
    copy.sort = kCopySort;
    copy.z = from.z - 0.02f;
    out.add(copy);

    // The fingertip rests where a finger would press the part, and travels with the copy.
    const Vec2 grip = pressSpot(*part);
    const SpriteCollection* hand = world().sprites().get(kHandArt);
    if (!hand || hand->frames.empty()) return;
    const SpriteFrame& hf = hand->frames[0];
    const float grow = 1.15f - 0.15f * press + 0.15f * lift;  // nearer the glass before and after the press
    DrawItem h;
    h.art = hf.art;
    h.pos = {copyAt.x + grip.x - from.x, copyAt.y + grip.y - from.y + 0.3f * lift};
    h.size = {hf.size.x * grow, hf.size.y * grow};
    // Low on the stage the hand reaches down from above, so that it stays in view.
    if (grip.y < kReachDownBelow) h.size.y = -h.size.y;
    h.pivot = kFingertip;
    h.tint = {1, 1, 1, 0.85f * smooth(t / 0.25f) * (1 - lift)};
    h.sort = kHandSort;
    h.z = from.z - 0.03f;
    out.add(h);
}

Object* IdleHints::hinted() const { return world().get(shown_.live); }
Object* IdleHints::hintedTarget() const { return shown_.live ? world().get(shown_.target) : nullptr; }

DrawItem hintRing(Object& live, float breath) {
    const Vec2 at = pressSpot(live);
    // Round the thing, an oval at most twice as wide as high for a long flat part.
    const Vec2 fit = pressSize(live);
    const float grow = 1 + 0.08f * breath;
    float w = fit.x * 1.1f + 0.35f, h = fit.y * 1.1f + 0.35f;
    w = std::max(w, h * 0.5f), h = std::max(h, w * 0.5f);
    DrawItem ring;
    ring.art = kRingArt;
    ring.size = {w * grow, h * grow};
    // Kept whole on the screen: a thing at the edge gets its ring nudged in from it.
    const Rect view = live.world().visibleRect();
    const auto inside = [](float v, float lo, float hi) { return lo < hi ? std::clamp(v, lo, hi) : (lo + hi) / 2; };
    ring.pos = {inside(at.x, view.minX + ring.size.x / 2, view.maxX - ring.size.x / 2),
                inside(at.y, view.minY + ring.size.y / 2, view.maxY - ring.size.y / 2)};
    ring.tint = {1, 1, 1, 0.75f + 0.25f * breath};
    ring.sort = 99;  // over the scene, under the arrow
    ring.z = live.position().z - 0.01f;
    return ring;
}

void IdleHints::draw(DrawListBuilder& out) const {
    drawDemonstration(out);
    Object* live = hinted();
    if (!live) return;
    // A slow breath, about once a second: calm, never a flash.
    const float phase = static_cast<float>(std::fmod(world().time() - idleSince_, 1.2) / 1.2);
    const float breath = 0.5f - 0.5f * std::cos(phase * 6.2831853f);
    if (Object* target = hintedTarget()) {
        if (const Sprite* s = target->get<Sprite>(); s && s->currentFrame()) {
            const SpriteFrame* f = s->currentFrame();
            const Vec3 p = target->position(), sc = target->lossyScale();
            DrawItem ghost;
            ghost.art = f->art;
            ghost.pos = {p.x, p.y};
            ghost.size = {f->size.x * sc.x, f->size.y * sc.y};
            ghost.pivot = f->pivot;
            ghost.rotation = target->eulerAngles().z;
            ghost.tint = {1, 1, 1, kFaint * (0.6f + 0.4f * breath)};
            ghost.sort = s->sortingOrder;
            ghost.z = p.z;
            out.add(ghost);
        }
    }
    out.add(hintRing(*live, breath));
}

// ---------------------------------------------------------------- PanelLook

void PanelLook::update() {
    offered_.resize(buttons.size(), false);
    for (size_t i = 0; i < buttons.size(); ++i) {
        Object* o = world().tryFind(buttons[i]);
        if (!o) continue;
        auto* b = o->get<PicoButton>();
        auto* s = o->get<Sprite>();
        if (!b || !s) continue;
        if (b->enabled()) offered_[i] = true;
        // Done is told by its tick, so it keeps its colours; not yet is dim.
        static constexpr Color kLive{1, 1, 1, 1}, kUsed{0.9f, 0.9f, 0.9f, 1};
        s->shade = b->enabled() ? kLive : offered_[i] ? kUsed : kAsleepShade;
    }
}

bool PanelLook::used(size_t i) const {
    if (i >= offered_.size() || !offered_[i]) return false;
    const Object* o = world().tryFind(buttons[i]);
    const auto* b = o ? o->get<PicoButton>() : nullptr;
    return b && !b->enabled() && !b->buttonDown;
}

void PanelLook::draw(DrawListBuilder& out) const {
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (!used(i)) continue;
        const Object& o = *world().tryFind(buttons[i]);
        const Sprite* s = o.get<Sprite>();
        const StageView::Placement place = world().stageView().placement(o);
        if (!s || !s->currentFrame() || s->color.a <= 0 || !place.shown) continue;
        // On the button's upper right, where it reads as a badge and leaves the picture clear.
        const Vec3 p = o.position(), sc = o.lossyScale();
        const Vec2 size{s->currentFrame()->size.x * std::fabs(sc.x), s->currentFrame()->size.y * std::fabs(sc.y)};
        const float side = 0.42f * std::min(size.x, size.y);
        DrawItem tick;
        tick.art = kDoneArt;
        tick.pos = Vec2{p.x + 0.34f * size.x, p.y + 0.34f * size.y} + place.offset;
        tick.size = {side, side};
        tick.sort = s->sortingOrder + 1;
        tick.z = p.z - 0.01f;
        out.add(tick);
    }
}

void registerHints(Registry& r) {
    r.add<IdleHints>().field("idleSeconds", &IdleHints::idleSeconds);
    r.add<PanelLook>().custom("buttons", [](PanelLook& c, const nlohmann::json& j) -> std::string {
        if (!j.is_array()) return "a list of button names";
        c.buttons.clear();
        for (const auto& n : j) {
            if (!n.is_string()) return "a list of button names";
            c.buttons.push_back(n.get<std::string>());
        }
        return "";
    });
}

}  // namespace tb
