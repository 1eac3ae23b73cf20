#pragma once
// Where a tool or a building part goes next, judged from the scene as a child would see it:
// a part to its own target, a pressed tool to where the arrow then points. The autoplay
// player and assisted play (a tap that makes the drag for the child) share this judgement.
#include <functional>
#include <string>

#include "base/types.h"

namespace tb {

class World;
class Object;
class PicoButton;

// The next gesture, in screen pixels.
struct Advice {
    enum class Kind {
        None,                  // nothing to do yet: ask again in a moment
        Tap,                   // press and lift at `from`
        Drag,                  // press at `from`, move to `to`, hold `holdSeconds`, lift
        PressThenFollowArrow,  // press the tool at `from`; then ask `followArrow` where to take it
        CloseAd,               // the full-screen ad's close control, shown, at `from`
        Wait,                  // a full-screen ad is up and its close control is not shown yet
    };
    Kind kind = Kind::None;
    Vec2 from, to;
    float holdSeconds = 0;
    std::string object;  // what the gesture is on, for messages
};

const char* kindName(Advice::Kind kind);

// The target of a building part: "PieceSet3" goes to "Piece3", "PartS2" to "Part2", "WinS5"
// to "Win5"; empty for a tool.
std::string targetOf(const std::string& part);
// Where a finger goes to press the object: the middle of its collider, in the world.
Vec2 pressSpot(Object& o);
// The first active object that still carries a Drag: the tool or part still to be taken.
Object* armedObject(World& world);

// Buttons that are for grown-ups or that end the game: the store, the exit question, the notice.
bool forGrownUps(const PicoButton& b);

// The tool or part a child takes next: the one the arrow shows, else the first still waiting,
// so long as it can be taken now (started, enabled, active, on screen); null when none is.
Object* nextToTake(World& world);
// The live button a child presses next among those `wanted` lets through: one that is enabled,
// not held, seen, on screen and not behind anything, ranked the one that rocks or that the
// arrow shows, then Next, then any other. Null when none is.
Object* nextLiveButton(World& world, const std::function<bool(const PicoButton&)>& wanted);

// A part held at `pointer` (screen pixels): the Drag that brings it onto its own target,
// keeping the grab offset. None when its target is missing.
Advice adviseToTarget(World& world, Object& part, Vec2 pointer);
// A tool pressed at `pointer` and just armed by its press: the Drag that brings it onto the
// arrow, or None when the arrow shows no other object than the tool (the stage names what its
// arrow points at) or nothing is armed.
Advice followArrow(World& world, Vec2 pointer);
// The same for a given tool.
Advice followArrow(World& world, Object& tool, Vec2 pointer);

// The pace of a drag that goes well, in frames of 60 a second.
inline constexpr int kDropHoldFrames = 2;    // a part rests this long on its target before the lift
inline constexpr int kToolHoldFrames = 480;  // a tool, while it works (the brush rubs a few seconds)

}  // namespace tb
