/*
 * Plays out a drag over many frames in answer to one tap. take() chooses the route and creates an
 * object carrying this script; update() then feeds the held object's Drag one screen point a frame
 * until the hold runs out. Between frames the hand keeps only an id and a serial, and looks the
 * Drag up afresh each time.
 */
#include "guidance/helping_hand.h"

#include <cmath>

#include "guidance/drag_advice.h"
#include "interaction/drag.h"
#include "shell/grown_ups.h"

namespace tb {

namespace {
constexpr const char* kName = "HelpingHand";
constexpr int kSort = 60;  // over a held part (50), under the gate
}  // namespace

bool HelpingHand::busy(World& world) {
    Object* o = world.tryFind(kName);
    return o && !o->destroyed();
}

bool HelpingHand::take(Drag& drag, Vec2 lift) {
    World& w = drag.world();
    const GrownUpSettings settings = GrownUpSettings::of(w);
    if (!(settings.assistedPlay || settings.oneSwitch) || busy(w)) return false;
    Object& held = drag.object();
    const bool part = !targetOf(held.name()).empty();
    const Advice a = part ? adviseToTarget(w, held, lift) : followArrow(w, held, lift);
    // No drag comes back for a part without its target or a tool whose arrow is still on itself;
    // nothing has been created yet.
    if (a.kind != Advice::Kind::Drag) return false;

    Object& o = w.create(kName);
    auto& hand = o.add<HelpingHand>();
    hand.held_ = held.id();
    hand.dragSerial_ = drag.serial();
    hand.from_ = a.from;
    hand.to_ = a.to;
    hand.holdFrames_ = part ? kDropHoldFrames : kToolHoldFrames;
    hand.wiggle_ = !part;
    auto& s = o.add<Sprite>();
    s.frameName = "helping-hand";
    s.sortingOrder = kSort;
    s.resolve();
    const Vec3 at = w.screenToWorld(lift);
    o.setPosition({at.x, at.y, 0});
    return true;
}

void HelpingHand::update() {
    Object* held = world().get(held_);
    Drag* drag = held ? held->get<Drag>() : nullptr;
    // Placed or handed over on the way: the stage has taken it.
    if (!drag || drag->serial() != dragSerial_ || !drag->guided()) return finish();
    Vec2 p;
    if (travelled_ < 1) {
        travelled_ = std::min(1.0f, travelled_ + world().deltaTime() / kTravelSeconds);
        // A quarter of the time covers 0.0625 * 2.5, about 0.16 of the way.
        const float e = travelled_ * travelled_ * (3 - 2 * travelled_);  // starts and lands softly
        p = {from_.x + (to_.x - from_.x) * e, from_.y + (to_.y - from_.y) * e};
    } else {
        // Tested before it drops: a part's 2 gives two resting frames, then the lift on the third.
        // Frames with no game time don't count.
        if (world().deltaTime() > 0 && holdFrames_-- <= 0) {
            drag->guideRelease();
            return finish();
        }
        const float wiggle = wiggle_ ? std::sin(static_cast<float>(++frame_) * 0.4f) * 6.0f : 0;
        p = {to_.x + wiggle, to_.y};
    }
    drag->guideTo(p);
    const Vec3 at = world().screenToWorld(p);
    object().setPosition({at.x, at.y, 0});
}

// Removes the hand alone; a drag still held needs guideRelease() first.
void HelpingHand::finish() { world().destroy(object()); }

void registerHelpingHand(Registry& r) { r.add<HelpingHand>(); }

void addHelpingHandDragRules(DragRules& rules) { rules.setTapHelper(&HelpingHand::take); }

}  // namespace tb
