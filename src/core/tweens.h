#pragma once
// What a script asks of the tweens (a request per move, scale or rotation) and what the world
// asks of the engine that runs them. The engine is a room of its own above the core
// (tweens/tween.h; installTweenEngine gives a world one), so the core never includes it.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/ease.h"
#include "base/types.h"

namespace tb {

class Object;

enum class TweenKind : uint8_t { Move, Scale, Rotate };
enum class Loop : uint8_t { None, Loop, PingPong };

// One order for one object. Left-out fields take the documented defaults: time 1 s, delay 0,
// easeOutExpo, no loop, world space, no completion. An axis left out keeps its value.
struct Tween {
    std::optional<float> x, y, z;
    float time = 1;
    std::optional<float> speed;  // when set, duration = distance / speed, measured at start
    float delay = 0;
    Ease ease = Ease::OutExpo;
    Loop loop = Loop::None;
    bool local = false;                // scale is always local
    const char* onComplete = nullptr;  // step name sent to the receiver when the tween ends
    Object* receiver = nullptr;        // defaults to the issuing script's object
};

class Tweens {
public:
    virtual ~Tweens() = default;

    virtual void add(TweenKind kind, Object& target, const Tween& request, ObjectId receiver) = 0;
    virtual void stopAll(ObjectId target) = 0;
    virtual int countOn(ObjectId target) const = 0;  // running or waiting out their delay
    virtual bool moving(ObjectId target) const = 0;  // a move on it has begun and not ended
    virtual size_t size() const = 0;
    // An object got or lost a parent: which tweens stand free of the hierarchy is worked out
    // again before the next pass.
    virtual void hierarchyChanged() = 0;
    // Advances every tween by the game-time step; completions are collected and then sent.
    virtual void advance(float dt, uint64_t frame) = 0;
};

}  // namespace tb
