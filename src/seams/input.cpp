/*
 * Turns the events queued since the last frame into the state the game polls: held, pressed and
 * released for the mouse, a phase for each finger, and edges for the back key and other keys.
 * beginFrame clears last frame's edges, drops what a layer or helper takes, holds back what
 * follows a press, then applies the rest in order. The queries answer from that applied state, so
 * a pushed event or a cancelAll shows only after the next beginFrame.
 */
#include "seams/input.h"

#include <algorithm>

namespace tb {

// The returned list is the member buffer itself and holds until the next call; events pushed while
// it is read go to queue_ and leave it alone.
const std::vector<PointerEvent>& Input::beginFrame() {
    // Touches that ended last frame leave; the rest stand still until an event moves them.
    touches_.erase(
        std::remove_if(touches_.begin(), touches_.end(),
                       [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
        touches_.end());
    for (auto& t : touches_) t.phase = TouchPhase::Stationary;
    mouseDown_ = mouseUp_ = false;
    backDown_ = false;
    keyDown_ = keyQueued_;
    keyQueued_ = false;

    applied_.swap(queue_);
    // After the swap queue_ holds last frame's list. It must be empty before the press rule below
    // puts events back, which then come ahead of later pushes.
    queue_.clear();
    auto takes = [this](const PointerEvent& e) {
        return (layerTakesPress && layerTakesPress(e)) || (helperTakesPress && helperTakesPress(e));
    };
    // A pointer still in takenByLayer_ keeps this pass running even with both hooks unset, so the
    // rest of its touch is dropped up to its lift or cancel.
    if (layerTakesPress || helperTakesPress || !takenByLayer_.empty()) {
        size_t kept = 0;
        for (const PointerEvent& e : applied_) {
            auto taken = std::find(takenByLayer_.begin(), takenByLayer_.end(), e.id);
            if (taken != takenByLayer_.end()) {
                if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) takenByLayer_.erase(taken);
                continue;
            }
            if (e.phase == PointerPhase::Down && !pointerHeld(e.id) && takes(e)) {
                takenByLayer_.push_back(e.id);
                continue;
            }
            applied_[kept++] = e;
        }
        applied_.resize(kept);
    }
    // A press is seen for at least one frame: what follows a pointer's press in the same
    // frame (a quick tap's lift, a move) waits for the next one, so a tap that lands and
    // lifts between two frames still presses a button.
    {
        std::vector<int> pressed;
        size_t kept = 0;
        for (const PointerEvent& e : applied_) {
            if (std::find(pressed.begin(), pressed.end(), e.id) != pressed.end()) {
                // When Down and Up of finger 3 arrive together, this frame applies Down and shows
                // Began, the next applies Up and shows Ended, and the one after removes the touch.
                queue_.push_back(e);
                continue;
            }
            if (e.phase == PointerPhase::Down) pressed.push_back(e.id);
            applied_[kept++] = e;
        }
        applied_.resize(kept);
    }
    for (const PointerEvent& e : applied_) {
        if (e.phase == PointerPhase::Down || e.phase == PointerPhase::Cancel) {
            auto known = std::find(cancelled_.begin(), cancelled_.end(), e.id);
            if (e.phase == PointerPhase::Down && known != cancelled_.end()) cancelled_.erase(known);
            // pointerHeld has to be asked before the code below releases the pointer; afterwards
            // it would be false and the cancel would go unrecorded.
            if (e.phase == PointerPhase::Cancel && known == cancelled_.end() && pointerHeld(e.id))
                cancelled_.push_back(e.id);
        }
        if (e.id == kMouse) {
            mousePos_ = e.screen;
            if (e.phase == PointerPhase::Down) mouseHeld_ = mouseDown_ = true;
            if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) {
                if (mouseHeld_) mouseUp_ = true;
                mouseHeld_ = false;
            }
            continue;
        }
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.id; });
        switch (e.phase) {
            case PointerPhase::Down:
                if (it == touches_.end()) touches_.push_back({e.id, TouchPhase::Began, e.screen});
                break;
            case PointerPhase::Move:
                if (it != touches_.end()) {
                    it->position = e.screen;
                    if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
                }
                break;
            case PointerPhase::Up:
            case PointerPhase::Cancel:
                if (it != touches_.end()) {
                    it->position = e.screen;
                    it->phase = e.phase == PointerPhase::Up ? TouchPhase::Ended : TouchPhase::Canceled;
                }
                break;
        }
    }
    // A press the layer takes leaves backHeld_ false, so its release changes nothing. A repeated
    // down while held gives no second edge, and a press and release queued together still set
    // backDown_ for this frame.
    for (bool down : backQueue_) {
        if (down && !backHeld_ && layerTakesBack && layerTakesBack()) continue;
        if (down && !backHeld_) backDown_ = true;
        backHeld_ = down;
    }
    backQueue_.clear();
    return applied_;
}

void Input::cancelAll() {
    if (mouseHeld_) queue_.push_back({PointerPhase::Cancel, kMouse, mousePos_});
    for (const Touch& t : touches_)
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled)
            queue_.push_back({PointerPhase::Cancel, t.fingerId, t.position});
    if (backHeld_) backQueue_.push_back(false);
}

bool Input::pointerCancelled(int id) const {
    return std::find(cancelled_.begin(), cancelled_.end(), id) != cancelled_.end();
}

bool Input::pointerHeld(int id) const {
    if (id == kMouse) return mouseHeld_;
    for (const Touch& t : touches_)
        if (t.fingerId == id) return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    return false;
}

// For the mouse, out is written even when the result is false; for a finger it is written only
// while the finger is held.
bool Input::pointerPosition(int id, Vec2& out) const {
    if (id == kMouse) {
        out = mousePos_;
        return mouseHeld_;
    }
    for (const Touch& t : touches_)
        if (t.fingerId == id && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
            out = t.position;
            return true;
        }
    return false;
}

}  // namespace tb
