#pragma once
// SDL events into the game's one pointer model. Kept apart from the window so that tests can
// feed it hand-made events: a touch must never also arrive as a mouse press, and losing the
// window must end every held pointer.
#include <SDL.h>

#include <vector>

#include "seams/input.h"

namespace tb {

struct DeviceAction {
    enum class Kind : uint8_t { Pointer, CancelAll, Back, Pause, Resume, Quit, ToggleFullscreen, Resized };
    Kind kind;
    PointerEvent pointer{PointerPhase::Move, 0, {}};
    bool down = false;  // Back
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

// Applies the actions to the game's input and pause state; returns false once the program
// should close. Fullscreen and resizing are the window's business and are left to the caller.
class World;
bool applyActions(const std::vector<DeviceAction>& actions, World& world);

}  // namespace tb
