#include "app/runner/autoplay.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/hash.h"
#include "core/components.h"
#include "core/world.h"
#include "effects/effects.h"
#include "guidance/helping_hand.h"
#include "guidance/hints.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "seams/ads_test_control.h"
#include "stages/stage.h"

namespace tb {

namespace {

// Buttons a child playing through never needs: the store, the exit question, the notice, the
// grown-ups' corner and the grown-ups' keys (a child cannot read the words; it shuts the gate
// with its cross). The notice's OK stays: a notice someone else opened is closed to go on.
bool avoided(const std::string& message) {
    static const char* const kAvoid[] = {"Rate", "RateUs", "Yes", "PrivatePolicyCalling", "Digit", "GrownUps"};
    for (const char* a : kAvoid)
        if (message == a) return true;
    return false;
}

bool visible(Object& o) {
    const Sprite* s = o.get<Sprite>();
    return !s || s->color.a > 0.5f;
}

int64_t rounded(float v) { return static_cast<int64_t>(std::lround(v * 100)); }

// The player's pace, in frames of the headless device's 60 a second.
constexpr int kTapFrames = 6;
constexpr int kDragFrames = 24;
float framesToSeconds(int frames) { return static_cast<float>(frames) / 60.0f; }

}  // namespace

Autoplayer::Autoplayer(World& world, int rounds, AdsTestControl* ads)
    : world_(world), ads_(ads), rounds_(rounds < 1 ? 1 : rounds) {}

Vec2 Autoplayer::pressPoint(Object& o) const {
    const Vec2 p = pressSpot(o);
    return world_.worldToScreen({p.x, p.y, 0});
}

void Autoplayer::planTap(Vec2 screen) {
    plan_.push_back({0, {PointerPhase::Down, Input::kMouse, screen}});
    plan_.push_back({kTapFrames, {PointerPhase::Up, Input::kMouse, screen}});
    cooldown_ = 30;
}

void Autoplayer::planDrag(Vec2 from, Vec2 to, int frames, int holdFrames) {
    plan_.push_back({0, {PointerPhase::Down, Input::kMouse, from}});
    for (int k = 1; k <= frames; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(frames);
        plan_.push_back(
            {1, {PointerPhase::Move, Input::kMouse, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}}});
    }
    plan_.push_back({holdFrames, {PointerPhase::Up, Input::kMouse, to}});
    cooldown_ = 20;
}

Advice Autoplayer::adviseTool(Object& tool) {
    const Vec2 from = pressPoint(tool);
    if (!targetOf(tool.name()).empty()) return adviseToTarget(world_, tool, from);
    // A tool: the press rule points the arrow, so where to take it is known only after the press.
    Advice a;
    a.object = tool.name();
    a.from = a.to = from;
    a.kind = Advice::Kind::PressThenFollowArrow;
    a.holdSeconds = framesToSeconds(kToolHoldFrames);
    return a;
}

Advice Autoplayer::adviseButton() {
    Object* best = nextLiveButton(world_, [&](const PicoButton& b) {
        if (avoided(b.TouchUp) || avoided(b.TouchDown)) return false;
        const bool home = b.TouchUp == "Home" || b.TouchDown == "Home";
        const bool replay = b.TouchUp == "Replay" || b.TouchDown == "Replay";
        return !(home || replay) || (round_ % 2 == 1) == home;  // Home in odd rounds, Replay in even
    });
    if (!best) return {};
    Advice a;
    a.kind = Advice::Kind::Tap;
    a.from = a.to = pressPoint(*best);
    a.holdSeconds = framesToSeconds(kTapFrames);
    a.object = best->name();
    return a;
}

Advice Autoplayer::advise() {
    if (ads_ && ads_->fullScreenShowing()) {
        Advice a;
        a.object = "ad";
        if (!ads_->closeShown()) {
            a.kind = Advice::Kind::Wait;
            return a;
        }
        const Vec2 close = ads_->closeControlPosition();
        a.kind = Advice::Kind::CloseAd;
        a.from = a.to = world_.worldToScreen({close.x, close.y, 0});
        return a;
    }
    // The tool the arrow shows, else any part that is waiting to be placed.
    Object* armed = nextToTake(world_);
    if (armed) {
        Advice a = adviseTool(*armed);
        if (a.kind != Advice::Kind::None) return a;
    }
    return adviseButton();
}

bool Autoplayer::toolArmed() { return armedObject(world_) != nullptr; }

Advice Autoplayer::followArrow(Vec2 pointer) { return tb::followArrow(world_, pointer); }

bool Autoplayer::planNext() {
    const Advice a = advise();
    if (switchTaps_ && a.kind != Advice::Kind::CloseAd && a.kind != Advice::Kind::Wait) {
        // Anywhere at all: a corner, the middle, another corner, whatever lies there.
        const Vec2 screen = world_.device().screenSize();
        constexpr Vec2 kSpots[] = {{0.1f, 0.9f}, {0.5f, 0.5f}, {0.9f, 0.15f}, {0.3f, 0.2f}, {0.75f, 0.8f}};
        const Vec2 spot = kSpots[switchTapsMade_++ % std::size(kSpots)];
        planTap({spot.x * screen.x, spot.y * screen.y});
        cooldown_ = 60;  // the glow, the tap made for the child and its steps come first
        return true;
    }
    if (tapsOnly_ && (a.kind == Advice::Kind::Drag || a.kind == Advice::Kind::PressThenFollowArrow)) {
        planTap(a.from);
        return true;
    }
    switch (a.kind) {
        case Advice::Kind::Tap:
            planTap(a.from);
            return true;
        case Advice::Kind::Drag:
            planDrag(a.from, a.to, kDragFrames, kDropHoldFrames);
            return true;
        case Advice::Kind::PressThenFollowArrow:
            plan_.push_back({0, {PointerPhase::Down, Input::kMouse, a.from}});
            plan_.push_back({2, {PointerPhase::Move, Input::kMouse, a.from}});
            holdingTool_ = -1;  // decided once the press has landed
            return true;
        default:
            return false;
    }
}

uint64_t Autoplayer::signature() {
    Fnv1a h;
    h.word(static_cast<uint64_t>(world_.sceneIndex()));
    world_.forEachObject([&](Object& o) {
        if (!o.activeInHierarchy()) return;
        h.add(o.name());
        for (auto& c : o.components()) h.word(c->removed() ? 2 : c->enabled() ? 1 : 0);
        // A looping bob or rock is no progress, nor is what it carries along (the menu's title art).
        for (Object* a = &o; a; a = a->parent())
            if (world_.tweens().countOn(a->id()) > 0) return;
        const Vec3 p = o.position();
        h.word(static_cast<uint64_t>(rounded(p.x))).word(static_cast<uint64_t>(rounded(p.y)));
        if (auto* s = o.get<Sprite>())
            h.word(static_cast<uint64_t>(rounded(s->color.a))).word(static_cast<uint64_t>(s->frameId));
    });
    return h.value();
}

std::string Autoplayer::describe() {
    std::string live, armed;
    world_.forEachObject([&](Object& o) {
        if (!o.activeInHierarchy()) return;
        if (auto* b = o.get<PicoButton>(); b && b->enabled()) live += (live.empty() ? "" : ", ") + o.name();
        if (o.get<Drag>()) armed += (armed.empty() ? "" : ", ") + o.name();
    });
    std::string arrow = "none";
    if (Object* a = world_.tryFind("Arrow")) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s at (%.2f, %.2f)", visible(*a) ? "shown" : "hidden", a->position().x,
                      a->position().y);
        arrow = buf;
        if (Object* target = Stage::arrowTargetIn(world_)) arrow += " on " + target->name();
    }
    return "autoplay: nothing changed for 60 s of game time in scene " + std::to_string(world_.sceneIndex()) +
           "; live buttons: [" + live + "]; armed: [" + armed + "]; arrow: " + arrow;
}

bool Autoplayer::watch() {
    const int scene = world_.sceneIndex();
    if (scene == lastScene_) return false;
    if (lastScene_ == 7) ++round_;  // the ending has been left: Home or Replay
    lastScene_ = scene;
    return true;
}

void Autoplayer::beforeFrame() {
    if (done_ || stuck()) return;
    if (watch()) {
        plan_.clear();
        holdingTool_ = 0;
        cooldown_ = 20;
        unchangedSince_ = world_.time();
        if (round_ > rounds_) {
            done_ = true;
            return;
        }
    }
    // A full-screen ad over the game: wait for its close control, then close it as a child
    // would learn to, with the back key.
    if (ads_ && ads_->fullScreenShowing()) {
        if (world_.input().backHeld())
            world_.input().pushBack(false);
        else if (ads_->closeShown())
            world_.input().pushBack(true);
        unchangedSince_ = world_.time();
        return;
    }
    if (world_.input().backHeld()) world_.input().pushBack(false);
    if (world_.frameCount() % 60 == 0) {
        const uint64_t sig = signature();
        if (sig != lastSignature_) {
            lastSignature_ = sig;
            unchangedSince_ = world_.time();
        } else if (world_.time() - unchangedSince_ >= 60) {
            error_ = describe();
            return;
        }
    }
    if (!plan_.empty()) {
        if (plan_.front().wait > 0) {
            --plan_.front().wait;
            return;
        }
        world_.input().push(plan_.front().event);
        plan_.pop_front();
        return;
    }
    if (holdingTool_ != 0) {
        Vec2 at;
        const bool held = world_.input().pointerPosition(Input::kMouse, at);
        if (holdingTool_ == -1) {
            // The press rule has pointed the arrow at the drop point: take the tool there.
            const Advice a = held ? followArrow(at) : Advice{};
            if (a.kind != Advice::Kind::Drag) {
                holdingTool_ = 0;
                if (held) plan_.push_back({0, {PointerPhase::Up, Input::kMouse, at}});
                cooldown_ = 30;
                return;
            }
            for (int k = 1; k <= kDragFrames; ++k) {
                const float f = static_cast<float>(k) / static_cast<float>(kDragFrames);
                plan_.push_back(
                    {1, {PointerPhase::Move, Input::kMouse, {at.x + (a.to.x - at.x) * f, at.y + (a.to.y - at.y) * f}}});
            }
            holdingTool_ = kToolHoldFrames;
            return;
        }
        // Held at the drop point: rub a little, and let go once the tool is taken or time is up.
        if (!toolArmed() || --holdingTool_ == 0 || !held) {
            holdingTool_ = 0;
            if (held) plan_.push_back({0, {PointerPhase::Up, Input::kMouse, at}});
            cooldown_ = 30;
            return;
        }
        const float wiggle = std::sin(static_cast<float>(world_.frameCount()) * 0.4f) * 6.0f;
        world_.input().push({PointerPhase::Move, Input::kMouse, {at.x + wiggle, at.y}});
        return;
    }
    if ((tapsOnly_ || switchTaps_) && HelpingHand::busy(world_)) return;
    if (cooldown_ > 0) {
        --cooldown_;
        return;
    }
    if (!planNext()) cooldown_ = 10;
}

}  // namespace tb
