#pragma once
// SDL events into the game's one pointer model. Kept apart from the window so that tests can
// feed it hand-made events: a touch must never also arrive as a mouse press, losing the
// window must end every held pointer, and each reason to stop the game comes and goes on its own.
#include <SDL.h>

#include <vector>

#include "seams/input.h"

namespace tb {

class World;

// Why the game stops: each reason comes and goes with events of its own.
enum class StopReason : uint8_t {
    Hidden = 1,        // the window is minimised or hidden
    Background = 2,    // the app is in the background (another app in front, the screen off)
    NoAudioFocus = 4,  // another app took the sound (a call, a video)
};

// Android's audio focus, which SDL has no event for: the activity pushes an SDL_USEREVENT
// with one of these codes.
constexpr Sint32 kAudioFocusLost = 0x7442'4101, kAudioFocusGained = 0x7442'4102;

struct DeviceAction {
    enum class Kind : uint8_t {
        Pointer,
        CancelAll,
        Back,
        Key,
        Pause,
        Resume,
        Quit,
        ToggleFullscreen,
        Resized,
        RenderReset
    };
    Kind kind;
    PointerEvent pointer{PointerPhase::Move, 0, {}};
    bool down = false;                       // Back
    StopReason reason = StopReason::Hidden;  // Pause, Resume
    bool deviceLost = false;                 // RenderReset: the renderer itself is gone, not only its targets
};

// The reasons the game is stopped now. The game clock and the sound stop for any of them; a
// window shown again never wakes an app that is still in the background, and drawing waits
// until the app is in front and shown, for SDL's renderer may not be used in the background.
class Lifecycle {
public:
    // Sets or clears a reason and stops or restarts the world's clock to match; a pause the
    // game made itself is never lifted here.
    void set(StopReason reason, bool on, World& world);
    bool stopped() const { return reasons_ != 0; }
    bool drawing() const { return !has(StopReason::Hidden) && !has(StopReason::Background); }
    bool has(StopReason reason) const { return (reasons_ & static_cast<uint8_t>(reason)) != 0; }

private:
    uint8_t reasons_ = 0;
    bool pausedTheWorld_ = false;
};

class EventTranslator {
public:
    // windowSize is in the points SDL reports mouse positions in; drawableSize is the pixels
    // the game draws to (larger on a high-density screen). Fingers come normalised to 0..1.
    void translate(const SDL_Event& e, Vec2 windowSize, Vec2 drawableSize, std::vector<DeviceAction>& out);
    // Forgets held fingers and the mouse, as cancelAll does in the game's input.
    void reset();
    int heldFingers() const { return static_cast<int>(fingers_.size()); }

private:
    struct Finger {
        SDL_FingerID sdl;
        int id;
    };
    int fingerId(SDL_FingerID f, bool create);
    void release(SDL_FingerID f);

    std::vector<Finger> fingers_;
    bool mouseHeld_ = false;
};

// Applies the actions to the game's input and, through the lifecycle, to its pause; returns
// false once the program should close. Fullscreen, resizing and render resets are the
// window's business and are left to the caller.
bool applyActions(const std::vector<DeviceAction>& actions, World& world, Lifecycle& lifecycle);

}  // namespace tb
