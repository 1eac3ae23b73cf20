#pragma once
// The autoplay player: plays the game from the menu as a child would, by looking at the scene
// rather than by a script per stage. It taps the live button that rocks or that the arrow
// shows, presses the tool the arrow shows and drags it where the arrow points next (holding
// it there while it works, as the brush needs), drags each part to its own target, taps the
// worker and the Next button, and at the ending takes Home in one round and Replay in the next. The runner and the
// desktop demo mode use it; it only pushes pointer events, like a device.
//
// The same judgement is offered as data (`advise`, `followArrow`), for a player outside the
// world, such as the browser test, which makes the gestures with real mouse and touch events.
#include <deque>
#include <string>

#include "guidance/drag_advice.h"
#include "seams/input.h"

namespace tb {

class AdsTestControl;
class World;
class Object;

class Autoplayer {
public:
    // `ads`, when the world has a test ads SDK, lets the player see and close its full-screen ads.
    explicit Autoplayer(World& world, int rounds = 1, AdsTestControl* ads = nullptr);

    // Taps only, never a drag gesture: with assisted play on, a tap on the tool or part has
    // the helping hand make its drag, and the player waits until the hand is done.
    void setTapsOnly(bool on) { tapsOnly_ = on; }
    // One-switch play: every gesture is a tap anywhere (the same few spots in turn, none aimed),
    // and the game's one-switch helper does the step; only a test ad is still closed by its
    // control, which belongs to the ad and not the game.
    void setSwitchTaps(bool on) { switchTaps_ = on; }

    // Call before every frame: pushes the events of the gesture under way, or picks the next.
    void beforeFrame();
    bool done() const { return done_; }
    bool stuck() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    int round() const { return round_; }

    // Counts the rounds (leaving the ending starts the next); true when the scene has changed.
    // beforeFrame calls it; a player that only asks for advice calls it once a frame.
    bool watch();
    // What to do next, as beforeFrame would decide it with no gesture under way.
    Advice advise();
    // A tool pressed at `pointer` (screen pixels) and just armed by its press: a Drag to the
    // point that brings the tool onto the arrow, or None when the arrow shows no other object
    // than the tool (the stage names what its arrow points at) or there is no tool (let go then).
    Advice followArrow(Vec2 pointer);
    // The tool is still to be taken: something in the scene still has a Drag. A held tool
    // stays at the arrow until this turns false.
    bool toolArmed();

private:
    struct Step {
        int wait;  // frames before this event
        PointerEvent event;
    };

    bool planNext();
    void planTap(Vec2 screen);
    void planDrag(Vec2 fromScreen, Vec2 toScreen, int frames, int holdFrames);
    Advice adviseTool(Object& tool);
    Advice adviseButton();
    Vec2 pressPoint(Object& o) const;
    std::string describe();

    World& world_;
    AdsTestControl* ads_;
    int rounds_;
    int round_ = 1;
    bool done_ = false;
    std::string error_;
    std::deque<Step> plan_;
    int cooldown_ = 0;
    // "Nothing has changed": the signature of the scene's resting state, checked each second.
    uint64_t signature();
    uint64_t lastSignature_ = 0;
    double unchangedSince_ = 0;
    int lastScene_ = -1;
    // A held tool waits for its hand-over; this many frames at the most before letting go.
    int holdingTool_ = 0;
    bool tapsOnly_ = false;
    bool switchTaps_ = false;
    int switchTapsMade_ = 0;
};

}  // namespace tb
