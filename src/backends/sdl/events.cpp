/*
 * Turns SDL events into DeviceAction values, then applies those to the game in a second step, so
 * translation itself touches no window or world. EventTranslator appends to the caller's list,
 * using its finger table and mouse flag to tell a new press from a held one. applyActions walks
 * that list in order, sending input to the world and pauses to Lifecycle, which keeps the stop
 * reasons and the world's pause in step. The translator and the lifecycle must live from pump to
 * pump, since a release or a resume has meaning only against what earlier events left.
 */
#include "backends/sdl/events.h"

#include <algorithm>

#include "core/world.h"

namespace tb {

// A finger that is not held gives -1, or a new entry when create is set. Real ids start at 1, so
// callers test for held with id >= 0.
int EventTranslator::fingerId(SDL_FingerID f, bool create) {
    for (const Finger& g : fingers_)
        if (g.sdl == f) return g.id;
    if (!create) return -1;
    // The smallest free id from 1, so the game sees 1, 2, 3 however large SDL's ids are.
    int id = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& g) { return g.id == id; })) ++id;
    // With 1 and 3 held the loop stops at 2, so a lifted finger's number is used again.
    fingers_.push_back({f, id});
    return id;
}

// Frees the finger's id for the next touch, so a caller that still needs the id must look it up
// first. An unknown finger changes nothing.
void EventTranslator::release(SDL_FingerID f) {
    fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(), [&](const Finger& g) { return g.sdl == f; }),
                   fingers_.end());
}

// Once this has run, the late release of a cancelled press finds nothing held, and translate drops
// it instead of sending a stray Up.
void EventTranslator::reset() {
    fingers_.clear();
    mouseHeld_ = false;
}

void EventTranslator::translate(const SDL_Event& e, Vec2 windowSize, Vec2 drawable, std::vector<DeviceAction>& out) {
    using K = DeviceAction::Kind;
    // Mouse positions arrive in window points: a window 1280 wide drawn at 2560 pixels gives sx =
    // 2, so x = 100 becomes 200. A window size of zero falls back to 1 rather than dividing by it.
    const float sx = windowSize.x > 0 ? drawable.x / windowSize.x : 1;
    const float sy = windowSize.y > 0 ? drawable.y / windowSize.y : 1;
    auto pointer = [&](PointerPhase phase, int id, float x, float y) {
        DeviceAction a{K::Pointer};
        a.pointer = {phase, id, {x, y}};
        out.push_back(a);
    };
    // Both sides forget together: the translator's own table here, the game's pointers when the
    // action is applied.
    auto cancelAll = [&] {
        reset();
        out.push_back({K::CancelAll});
    };
    auto stop = [&](StopReason reason, bool on) {
        DeviceAction a{on ? K::Pause : K::Resume};
        a.reason = reason;
        out.push_back(a);
    };
    auto renderReset = [&](bool deviceLost) {
        DeviceAction a{K::RenderReset};
        a.deviceLost = deviceLost;
        out.push_back(a);
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL copies every touch as a mouse press; the finger events already carry it.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                // A second press without a release between is dropped, so each mouse Down the game
                // sees starts from an unheld button.
                if (mouseHeld_) break;
                mouseHeld_ = true;
                pointer(PointerPhase::Down, Input::kMouse, e.button.x * sx, e.button.y * sy);
            } else {
                // The release of a press already cancelled, for example by losing focus, ends
                // here.
                if (!mouseHeld_) break;
                mouseHeld_ = false;
                pointer(PointerPhase::Up, Input::kMouse, e.button.x * sx, e.button.y * sy);
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            // Sent whether or not the button is held, so the game also sees the mouse hover.
            pointer(PointerPhase::Move, Input::kMouse, e.motion.x * sx, e.motion.y * sy);
            break;
        case SDL_FINGERDOWN: {
            // Asked before the creating call below, which would make every finger look known. A
            // repeated finger-down for a held finger thus becomes a Move, not a second Down.
            const bool known = fingerId(e.tfinger.fingerId, false) >= 0;
            const int id = fingerId(e.tfinger.fingerId, true);
            pointer(known ? PointerPhase::Move : PointerPhase::Down, id, e.tfinger.x * drawable.x,
                    e.tfinger.y * drawable.y);
            break;
        }
        case SDL_FINGERMOTION: {
            const int id = fingerId(e.tfinger.fingerId, false);
            // Fingers are fractions of the window, so they scale by the drawable size alone: 0.5
            // of 1280 is 640. Motion from a finger forgotten by reset is ignored until it goes
            // down again.
            if (id >= 0) pointer(PointerPhase::Move, id, e.tfinger.x * drawable.x, e.tfinger.y * drawable.y);
            break;
        }
        case SDL_FINGERUP: {
            // SDL2 reports a touch the system took over (a gesture, a call) as an ordinary
            // finger-up; the backgrounding that usually comes with it cancels everything below.
            const int id = fingerId(e.tfinger.fingerId, false);
            if (id < 0) break;
            release(e.tfinger.fingerId);
            pointer(PointerPhase::Up, id, e.tfinger.x * drawable.x, e.tfinger.y * drawable.y);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode sc = e.key.keysym.scancode;
            if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK) {
                // Back reports both press and release, so only the key's auto-repeat is left out;
                // the other keys report the press alone.
                if (e.key.repeat) break;
                DeviceAction a{K::Back};
                a.down = e.type == SDL_KEYDOWN;
                out.push_back(a);
            } else if (sc == SDL_SCANCODE_F11 && e.type == SDL_KEYDOWN && !e.key.repeat) {
                out.push_back({K::ToggleFullscreen});
            } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                out.push_back({K::Key});
            }
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Losing focus ends held pointers but adds no stop reason: a window that is
                    // still visible keeps running.
                    cancelAll();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    cancelAll();
                    stop(StopReason::Hidden, true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // Several of these events can follow one another; clearing a reason that is
                    // not set does no harm.
                    stop(StopReason::Hidden, false);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    out.push_back({K::Resized});
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    out.push_back({K::Quit});
                    break;
                default:
                    break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            cancelAll();
            stop(StopReason::Background, true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            // Not at WILLENTERFOREGROUND: only now is the renderer usable again.
            stop(StopReason::Background, false);
            break;
        case SDL_USEREVENT:
            // User events with other codes are ignored.
            if (e.user.code == kAudioFocusLost || e.user.code == kAudioFocusGained)
                stop(StopReason::NoAudioFocus, e.user.code == kAudioFocusLost);
            break;
        case SDL_RENDER_TARGETS_RESET:
            renderReset(false);
            break;
        case SDL_RENDER_DEVICE_RESET:
            renderReset(true);
            break;
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            out.push_back({K::Quit});
            break;
        default:
            break;
    }
}

// Reasons are bits, so they overlap freely: Hidden (1) and Background (2) make 3, and showing the
// window leaves 2, which still stops the game.
void Lifecycle::set(StopReason reason, bool on, World& world) {
    const auto bit = static_cast<uint8_t>(reason);
    reasons_ = on ? reasons_ | bit : reasons_ & ~bit;
    // If the game had already paused itself, pausedTheWorld_ stays false and the branch below will
    // not lift that pause.
    if (stopped() && !world.paused()) {
        world.setPaused(true);
        pausedTheWorld_ = true;
    } else if (!stopped() && pausedTheWorld_) {
        world.setPaused(false);
        pausedTheWorld_ = false;
    }
}

// Order matters, since a CancelAll must reach the input before the presses that follow it. A Quit
// does not cut the list short; the actions after it are still applied.
bool applyActions(const std::vector<DeviceAction>& actions, World& world, Lifecycle& lifecycle) {
    using K = DeviceAction::Kind;
    bool keepGoing = true;
    for (const DeviceAction& a : actions) {
        switch (a.kind) {
            case K::Pointer:
                world.input().push(a.pointer);
                break;
            case K::CancelAll:
                world.input().cancelAll();
                break;
            case K::Back:
                world.input().pushBack(a.down);
                break;
            case K::Key:
                world.input().pushKey();
                break;
            case K::Pause:
            case K::Resume:
                lifecycle.set(a.reason, a.kind == K::Pause, world);
                break;
            case K::Quit:
                keepGoing = false;
                break;
            // EventPump::pump acts on fullscreen and render resets from the same list before it
            // calls this.
            case K::ToggleFullscreen:
            case K::Resized:
            case K::RenderReset:
                break;
        }
    }
    return keepGoing;
}

}  // namespace tb
