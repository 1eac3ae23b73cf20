/*
 * Small components that animate their own object. Some hand a tween or a routine to the engine in
 * start() and do nothing more, others recompute a rotation, a position or a texture offset on
 * every update, and one turns its object with the finger. SlideEffect instead runs a single
 * delayed rotation and then removes itself. registerEffects() must run before these types are
 * added by name, with the fields and operations that are reached by name.
 */
#include "effects/effects.h"

#include <cmath>
#include <cstdio>

#include "effects/cues.h"

namespace tb {

void DownArrowEffect::start() {
    const Vec3 p = object().position();
    moveTo(object(),
           {.x = p.x, .y = p.y - 0.2f, .z = 0.0f, .time = 0.5f, .ease = Ease::OutSine, .loop = Loop::PingPong});
}

void LeftArrowEffect::start() {
    const Vec3 p = object().position();
    moveTo(object(),
           {.x = p.x + 0.2f, .y = p.y, .z = 0.0f, .time = 0.5f, .ease = Ease::OutSine, .loop = Loop::PingPong});
}

void ArrowEffect::start() {
    scaleTo(object(), {.x = 0.98f, .speed = 0.1f, .ease = Ease::Linear, .loop = Loop::PingPong});
}

void ScaleBtnEffect::start() {
    scaleTo(object(), {.x = 1.1f, .y = 1.1f, .time = 0.5f, .ease = Ease::OutElastic, .loop = Loop::PingPong});
}

void ButtonEffect::start() {
    // Starting 5 degrees to one side makes the swing pass through upright: an object at 0 goes
    // from 5 to -5 and back.
    object().rotate({0, 0, 5});
    rotateTo(object(), {.z = -5.0f, .speed = 45.0f, .ease = Ease::Linear, .loop = Loop::PingPong});
}

void BlinkEffect::start() { startRoutine(Blink()); }

// These two start their next cycle as they end. A coroutine's body only runs once it is resumed,
// so that is no recursion, but clang reads the call as one that never returns.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winfinite-recursion"
#endif

// Hidden first, then shown, each phase with its own random length; the field holds the length of
// the phase now running.
Routine BlinkEffect::Blink() {
    hide(object());
    time = world().random().value();
    co_await seconds(time);
    show(object());
    time = world().random().value();
    co_await seconds(time);
    startRoutine(Blink());  // each cycle is a fresh routine
}

void ReadyEffect::start() { startRoutine(Ready()); }

// The first wait leaves the object as it is, then it shows for 0.2 seconds and hides, so a full
// cycle takes about 0.4 seconds.
Routine ReadyEffect::Ready() {
    co_await seconds(0.2f);
    show(object());
    co_await seconds(0.2f);
    hide(object());
    startRoutine(Ready());
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

void LoopRotate::start() {
    rotateTo(object(), {.z = -1080.0f, .speed = 45.0f, .ease = Ease::Linear, .loop = Loop::Loop});
}

void TurnWith::update() {
    // The source is looked up again each frame; while it can't be found, the object keeps its last
    // rotation.
    if (const Object* s = source.get(world())) object().setLocalEulerAngles(s->localEulerAngles());
}

void Rotation::start() {
    object().rotate({0, 0, 5});
    rotateTo(object(), {.z = -15000.0f, .speed = 20.0f, .ease = Ease::Linear});
}

// Angle in degrees from the object's place on screen to the finger. A finger 10 pixels right and
// 10 above has a y difference of -10, which is negated to give 45.
float RotateAxix::fingerAngle(const Pointer& p) {
    const Vec2 s = world().worldToScreen(object().position());
    // Screen pixels grow downwards; angles are measured with y up.
    return std::atan2(-(p.screen.y - s.y), p.screen.x - s.x) * 180 / kPi;
}

void RotateAxix::onPointerDown(const Pointer& p) {
    log("123");
    const Vec2 r = object().right();
    // Keeps the gap between the finger and the object's right axis, so the object doesn't jump
    // when grabbed. With the finger at 45 and the object at 30 the gap is 15, and dragging to 75
    // turns the object to 60.
    baseAngle = fingerAngle(p) - std::atan2(r.y, r.x) * 180 / kPi;
}

void RotateAxix::onPointerDrag(const Pointer& p) { object().setEulerAngles({0, 0, fingerAngle(p) - baseAngle}); }

void ScrollScript::update() {
    const float dt = world().deltaTime();
    const Vec2 local{speed.x * direction.x * dt, speed.y * direction.y * dt};
    // Along its own axes: turn the step by the object's rotation.
    const float a = object().eulerAngles().z * kPi / 180;
    // The step is rotated into world axes: at 90 degrees a local step of (1, 0) moves the object
    // by (0, 1). The depth is left alone.
    const Vec3 p = object().position();
    object().setPosition({p.x + local.x * std::cos(a) - local.y * std::sin(a),
                          p.y + local.x * std::sin(a) + local.y * std::cos(a), p.z});
}

void bgScrollling::start() {
    // Kept before update() starts overwriting the material's offset, so that onDisable() can put
    // it back.
    if (auto* s = object().get<Sprite>())
        if (Material* m = s->material()) savedOffset = m->mainTextureOffset;
    for (const char* name : {"collision", "partical1"}) {
        Object& o = find(name);
        if (auto* ps = o.get<ParticleSystem>()) {
            ps->sortingOrder = 50;
            ps->play();
        }
    }
}

void bgScrollling::update() {
    // fmod keeps the sign of its input, so a negative speed needs the wrap below: -0.25 becomes
    // 0.75.
    float x = std::fmod(static_cast<float>(world().time()) * speed, 1.0f);
    if (x < 0) x += 1;
    log("X1 :" + decimal(x));
    if (auto* s = object().get<Sprite>())
        if (Material* m = s->material()) m->mainTextureOffset = {x, 0};
}

void bgScrollling::onDisable() {
    if (auto* s = object().get<Sprite>())
        if (Material* m = s->material()) m->mainTextureOffset = savedOffset;
}

// The axis is taken by value because the routine outlives the call that made it, and a reference
// could dangle across the waits. An axis other than x, y or z sets no target angle.
Routine SlideEffect::slideEffect(float angle, float time, float speed, std::string axis) {
    isSlideEffectDone = false;
    co_await seconds(0.5f);
    Tween t{.time = time, .speed = speed, .onComplete = "rotateDone"};
    if (axis == "x") t.x = angle;
    if (axis == "y") t.y = angle;
    if (axis == "z") t.z = angle;
    rotateTo(object(), t);
    co_await seconds(time);
    object().removeComponent(*this);
}

void SlideEffect::rotateDone() { isSlideEffectDone = true; }

// Finds the fewest digits, up to seven, that read back as the same float: 0.25 fails as "0.2" and
// passes as "0.25". A value that never matches returns its seven-digit form.
std::string decimal(float v) {
    char buf[32];
    for (int digits = 1; digits <= 7; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) return buf;
    }
    return buf;
}

void registerEffects(Registry& r) {
    r.add<Cues>();
    r.add<DownArrowEffect>();
    r.add<LeftArrowEffect>();
    r.add<ArrowEffect>();
    r.add<ScaleBtnEffect>();
    r.add<ButtonEffect>();
    r.add<BlinkEffect>().field("time", &BlinkEffect::time);
    r.add<ReadyEffect>();
    r.add<LoopRotate>();
    r.add<TurnWith>().field("source", &TurnWith::source);
    r.add<Rotation>();
    r.add<RotateAxix>();
    r.add<ScrollScript>().field("speed", &ScrollScript::speed).field("direction", &ScrollScript::direction);
    r.add<bgScrollling>().field("speed", &bgScrollling::speed);
    // The tween in slideEffect() names its completion call by this string, so the two must stay
    // the same.
    r.add<SlideEffect>().op("rotateDone", &SlideEffect::rotateDone);
}

}  // namespace tb
