#include "stages/hints.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "effects/effects.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "stages/drag_advice.h"
#include "stages/stage.h"

namespace tb {

namespace {

constexpr float kFaint = 141.0f / 255.0f;  // the faint of a target while its part is held
constexpr const char* kRingArt = "hint-ring";
constexpr const char* kDoneArt = "done-tick";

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

// Buttons that are for grown-ups or that end the game: the store, the exit question, the notice.
bool forGrownUps(const PicoButton& b) {
    static const char* const kGrownUp[] = {"Rate", "RateUs", "Yes", "PrivatePolicyCalling", "OkBtnCalling"};
    for (const char* g : kGrownUp)
        if (b.TouchUp == g || b.TouchDown == g) return true;
    return false;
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
}

void IdleHints::update() {
    if (!on_) return;
    if (touched()) {
        idleSince_ = world().time();
        showHint({});
        return;
    }
    if (world().time() - idleSince_ < idleSeconds) return;
    showHint(waiting());
}

Object* IdleHints::hinted() const { return world().get(shown_.live); }
Object* IdleHints::hintedTarget() const { return shown_.live ? world().get(shown_.target) : nullptr; }

void IdleHints::draw(DrawListBuilder& out) const {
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
    const Vec2 at = pressSpot(*live);
    // Round the thing, an oval at most twice as wide as high for a long flat part.
    const Vec2 fit = pressSize(*live);
    const float grow = 1 + 0.08f * breath;
    float w = fit.x * 1.1f + 0.35f, h = fit.y * 1.1f + 0.35f;
    w = std::max(w, h * 0.5f), h = std::max(h, w * 0.5f);
    DrawItem ring;
    ring.art = kRingArt;
    ring.size = {w * grow, h * grow};
    // Kept whole on the screen: a thing at the edge gets its ring nudged in from it.
    const Rect view = world().visibleRect();
    const auto inside = [](float v, float lo, float hi) { return lo < hi ? std::clamp(v, lo, hi) : (lo + hi) / 2; };
    ring.pos = {inside(at.x, view.minX + ring.size.x / 2, view.maxX - ring.size.x / 2),
                inside(at.y, view.minY + ring.size.y / 2, view.maxY - ring.size.y / 2)};
    ring.tint = {1, 1, 1, 0.75f + 0.25f * breath};
    ring.sort = 99;  // over the scene, under the arrow
    ring.z = live->position().z - 0.01f;
    out.add(ring);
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
        if (b->buttonDown) continue;  // the press shows its own look
        if (b->enabled()) offered_[i] = true;
        // Done is told by its tick, so it keeps its colours; not yet is dim.
        static constexpr Color kLive{1, 1, 1, 1}, kUsed{0.9f, 0.9f, 0.9f, 1}, kAsleep{0.8f, 0.82f, 0.9f, 0.6f};
        s->shade = b->enabled() ? kLive : offered_[i] ? kUsed : kAsleep;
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
