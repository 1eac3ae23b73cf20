#pragma once
// The tap button: watches for a finger (or the mouse) going down on its object, answers while
// held (a drawn growth and shade, frame, sound), and tells its target by name: `TouchDown` on the press,
// `TouchUp` only when the finger lifts over the button. Stages rewrite both while the game
// runs; disabling the component stops the search for presses, not a press under way.
#include <functional>
#include <string>
#include <vector>

#include "animation/script.h"

namespace tb {

// The look of a button that sleeps, under a dialog or not yet offered on a panel: dim and cool,
// laid over its tint as a shade.
inline constexpr Color kAsleepShade{0.8f, 0.82f, 0.9f, 0.6f};

class PicoButton final : public Script {
public:
    static constexpr const char* kTypeName = "PicoButton";
    using Callback = std::function<void(PicoButton&)>;

    Camera* viewCamera = nullptr;
    int ObjectNumber = 0;
    std::string buttonDownSprite, buttonUpSprite, buttonPressedSprite;
    int buttonDownSpriteId = -1, buttonUpSpriteId = -1, buttonPressedSpriteId = -1;
    std::string buttonDownSound, buttonUpSound, buttonPressedSound;
    ObjectRef targetObject;
    std::string TouchDown, TouchUp;
    Sprite* sprite = nullptr;
    bool buttonDown = false;
    float targetScale = 1.1f;
    float scaleTime = 0.05f;
    float pressedWaitTime = 0.3f;

    // The four events; nothing in the game listens, but scene tools may.
    std::vector<Callback> ButtonPressedEvent, ButtonAutoFireEvent, ButtonDownEvent, ButtonUpEvent;

    void start() override;
    void update() override;

private:
    Routine Press(int finger);
    Routine PressOnce(int finger);
    Routine ScaleFeedback(float from, float to);
    bool hitsSelf(Vec2 screen) const;
    bool cursor(int finger, Vec2& out) const;
    void noteLift();
    void send(const std::string& message);
    void playOnce(const std::string& clip);
    void showFrame(int id);
    void showPressed(bool pressed);
    void showGrowth(float k);
    static void growTree(Object& o, const DrawScale& grow);
    void raise(std::vector<Callback>& event);

    static constexpr int kNoPress = -2;  // -1 is the mouse

    bool held_ = false;
    int finger_ = kNoPress;     // the press under way: -1 the mouse, else a finger
    bool lifted_ = false;       // and its pointer has lifted
    int nextPress_ = kNoPress;  // the next, which came before this one was answered
    float grown_ = 1;           // the press growth drawn now
};

void registerPicoButton(Registry& r);

}  // namespace tb
