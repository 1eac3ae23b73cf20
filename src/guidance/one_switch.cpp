#include "guidance/one_switch.h"

#include <cmath>
#include <memory>

#include "guidance/drag_advice.h"
#include "guidance/helping_hand.h"
#include "guidance/hints.h"
#include "interaction/pico_button.h"
#include "shell/grown_ups.h"

namespace tb {

namespace {

// What the next step uses: the part or tool to take, else the live button to press, never a
// grown-up's control or a key of the grown-ups' gate.
Object* nextForTheChild(World& world) {
    if (Object* take = nextToTake(world)) return take;
    return nextLiveButton(world, [](const PicoButton& b) { return !forGrownUps(b) && b.TouchUp != "Digit"; });
}

}  // namespace

void OneSwitch::install(World& world) {
    auto state = std::make_shared<OneSwitch>();
    world.input().helperTakesPress = [state](const PointerEvent& e) { return state->takes(e); };
    world.addFrameHook({state.get(), [state, &world] { state->frame(world); },
                        [state, &world](DrawList& list) { state->overlay(world, list); }});
}

bool OneSwitch::takes(const PointerEvent& e) {
    if (!on_ || e.id == kPointer) return false;
    signalled_ = true;
    return true;
}

void OneSwitch::frame(World& world) {
    on_ = GrownUpSettings::of(world).oneSwitch;
    if (!on_) {
        signalled_ = false;
        next_ = {};
        return;
    }
    Input& input = world.input();
    if (input.keyDown()) signalled_ = true;
    if (liftIn_ > 0 && --liftIn_ == 0) input.push({PointerPhase::Up, kPointer, tapAt_});
    if (Object* next = world.get(next_); next && world.time() - glowSince_ >= kGlowSeconds) {
        // The tap lands where a finger would press it now, wherever it has gone meanwhile.
        const Vec2 at = pressSpot(*next);
        tapAt_ = world.worldToScreen({at.x, at.y, 0});
        input.push({PointerPhase::Down, kPointer, tapAt_});
        liftIn_ = kTapFrames;
        next_ = {};
    }
    if (!signalled_) return;
    signalled_ = false;
    if (world.get(next_) || liftIn_ > 0 || HelpingHand::busy(world)) return;  // a step is under way
    if (Object* next = nextForTheChild(world)) {
        next_ = next->id();
        glowSince_ = world.time();
    }
}

void OneSwitch::overlay(World& world, DrawList& list) const {
    Object* next = glowing(world);
    if (!next) return;
    // A quick swell, so that the glow is seen at once in the moment it lasts.
    const float k = static_cast<float>((world.time() - glowSince_) / kGlowSeconds);
    list.items.push_back(hintRing(*next, std::sin(std::fmin(k, 1.0f) * 3.14159265f)));
}

}  // namespace tb
