#pragma once
// Small components that draw the eye (arrow bob, rocking, pulsing, blinking) or give scene
// objects motion of their own (spin, tilt, turn by finger, drift, scrolling texture). Each
// starts its motion when it starts; the tween-based ones leave it in the tween facility, so
// removing one does not stop the motion: whoever removes it stops the object's tweens.
#include <string>

#include "animation/script.h"

namespace tb {

class DownArrowEffect final : public Script {
public:
    static constexpr const char* kTypeName = "DownArrowEffect";
    void start() override;
};

class LeftArrowEffect final : public Script {
public:
    static constexpr const char* kTypeName = "LeftArrowEffect";
    void start() override;
};

class ArrowEffect : public Script {
public:
    static constexpr const char* kTypeName = "ArrowEffect";
    void start() override;
};

class ScaleBtnEffect : public Script {
public:
    static constexpr const char* kTypeName = "ScaleBtnEffect";
    void start() override;
};

class ButtonEffect final : public Script {
public:
    static constexpr const char* kTypeName = "ButtonEffect";
    void start() override;
};

class BlinkEffect : public Script {
public:
    static constexpr const char* kTypeName = "BlinkEffect";
    float time = 0;  // the duration drawn last
    void start() override;

private:
    Routine Blink();
};

class ReadyEffect : public Script {
public:
    static constexpr const char* kTypeName = "ReadyEffect";
    void start() override;

private:
    Routine Ready();
};

class LoopRotate : public Script {
public:
    static constexpr const char* kTypeName = "LoopRotate";
    void start() override;
};

// Turns as another object turns, a frame behind: the second wheel of a vehicle whose stage
// spins and stops only the first.
class TurnWith : public Script {
public:
    static constexpr const char* kTypeName = "TurnWith";
    ObjectRef source;
    void update() override;
};

class Rotation : public Script {
public:
    static constexpr const char* kTypeName = "Rotation";
    void start() override;
};

class RotateAxix : public Script {
public:
    static constexpr const char* kTypeName = "RotateAxix";
    float baseAngle = 0;
    bool receivesPointer() const override { return true; }
    void onPointerDown(const Pointer& p) override;
    void onPointerDrag(const Pointer& p) override;

private:
    float fingerAngle(const Pointer& p);
};

class ScrollScript : public Script {
public:
    static constexpr const char* kTypeName = "ScrollScript";
    Vec2 speed{3, 0};
    Vec2 direction{-1, 0};
    void update() override;
};

class bgScrollling : public Script {
public:
    static constexpr const char* kTypeName = "bgScrollling";
    float speed = 0;
    Vec2 savedOffset;
    void start() override;
    void update() override;
    void onDisable() override;
};

class SlideEffect : public Script {
public:
    static constexpr const char* kTypeName = "SlideEffect";
    static inline bool isSlideEffectDone = true;  // one flag for the whole program
    Routine slideEffect(float angle, float time, float speed, std::string axis);
    void rotateDone();
};

void registerEffects(Registry& r);

// "Default decimal form" of a float as the log lines write it: shortest round trip up to
// seven significant digits, "0.5", "0.3333333", "0".
std::string decimal(float v);

}  // namespace tb
