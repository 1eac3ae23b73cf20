#pragma once
// Touches, the mouse and the back key as the game reads them. Devices push events; the world
// applies them at the start of each frame. Pointer 0 is the mouse, other ids are fingers.
#include <functional>
#include <vector>

#include "base/types.h"

namespace tb {

enum class PointerPhase : uint8_t { Down, Move, Up, Cancel };
enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Pointer {
    int id = 0;
    Vec2 screen;
};

struct PointerEvent {
    PointerPhase phase;
    int id;
    Vec2 screen;
};

struct Touch {
    int fingerId;
    TouchPhase phase;
    Vec2 position;  // screen pixels
};

class Input {
public:
    static constexpr int kMouse = 0;

    void push(const PointerEvent& e) { queue_.push_back(e); }
    void pushBack(bool down) { backQueue_.push_back(down); }
    // Any other key pressed (a switch that a child presses in place of the screen is one).
    void pushKey() { keyQueued_ = true; }
    // Ends every held pointer, as when the app loses focus or goes to the background.
    void cancelAll();

    const std::vector<Touch>& touches() const { return touches_; }
    bool touchSupported() const { return true; }
    bool mouseHeld() const { return mouseHeld_; }
    bool mouseDown() const { return mouseDown_; }  // went down in this frame
    bool mouseUp() const { return mouseUp_; }
    Vec2 mousePosition() const { return mousePos_; }
    bool backHeld() const { return backHeld_; }
    bool backDown() const { return backDown_; }
    bool keyDown() const { return keyDown_; }  // another key went down in this frame
    bool pointerHeld(int id) const;
    bool pointerPosition(int id, Vec2& out) const;
    // The pointer's last touch was cancelled rather than lifted (until it presses again).
    bool pointerCancelled(int id) const;

    // A layer over the game (a full-screen ad) sees every press and back-key press first. A
    // press it takes never reaches the game, nor does the rest of that pointer's touch; lifts
    // of what the game already holds always reach it, so nothing is left held for ever.
    std::function<bool(const PointerEvent&)> layerTakesPress;
    std::function<bool()> layerTakesBack;
    // Next, a helper that plays for the child (one-switch play) may take the presses the layer
    // leaves, the same way: the child's touch is its signal, never a touch on the game.
    std::function<bool(const PointerEvent&)> helperTakesPress;

    // Called by the world: applies queued events and returns them in order.
    const std::vector<PointerEvent>& beginFrame();

private:
    std::vector<PointerEvent> queue_, applied_;
    std::vector<bool> backQueue_;
    std::vector<int> takenByLayer_;
    std::vector<int> cancelled_;
    std::vector<Touch> touches_;
    bool mouseHeld_ = false, mouseDown_ = false, mouseUp_ = false;
    Vec2 mousePos_;
    bool backHeld_ = false, backDown_ = false;
    bool keyQueued_ = false, keyDown_ = false;
};

}  // namespace tb
