#pragma once
// The grown-ups' question in front of every way out of the game (the store page, an ad's
// link): numbers written as words, to be tapped in order on a pad of digits. A new question
// is drawn each time the gate opens and after every wrong answer, so a child cannot learn the
// answer, and each wrong answer pauses the pad for longer (a bar runs down while it rests).
// Progress shows as filled dots, never as digits, so trying each key and keeping what
// appears gets nowhere. The gate covers the whole screen, so nothing beneath it takes a
// press while it is up; the cross and the back key close it.
#include <cstdint>
#include <functional>
#include <string>

#include "animation/script.h"

namespace tb {

class ParentalGate : public Script {
public:
    static constexpr const char* kTypeName = "ParentalGate";
    static constexpr int kLength = 4;
    // The pause after the n-th wrong answer in a row: 1 s, doubling, at most four minutes (a
    // grown-up meets that only after eight wrong answers in a row; a child tapping at random
    // gets a try every four minutes, which keeps passes under one in a hundred hours). The
    // count outlives the gate and the run (closing and reopening, or quitting and starting
    // again, is no way round it) and is forgiven after a pass or five quiet minutes.
    static constexpr double kFirstPause = 1, kLongestPause = 240, kForgiveAfter = 300;
    // The question's widest line, in world units: the panel's width less the close cross.
    static constexpr float kPromptWidth = 5.0f, kPromptSize = 0.36f;

    // Builds the gate over the current scene; `onPass` runs once, when the answer is right.
    static ParentalGate& open(World& world, std::function<void()> onPass);
    static bool isOpen(World& world);
    // The back key is the gate's while it is up, and for the rest of the hold that closed it;
    // a screen that reads the key asks every frame, so that the release is seen.
    static bool holdsBack(World& world);

    int answer[kLength] = {};
    int entered = 0;
    std::function<void()> onPass;

    void update() override;
    void Digit(int n);  // a key of the pad
    void Close();       // the cross: back to the game, nothing opened

    bool resting() const;  // the pad's pause after a wrong answer
    std::string question() const;

private:
    void ask();
    void showProgress();
    void showPad(bool usable);
    bool padUsable_ = true;
};

// Opens `url` through the device, behind the gate when the "parentalGate" setting is on (the
// default). While a gate is up a second request is dropped.
void leaveBehindGate(World& world, const std::string& url);

void registerParentalGate(Registry& r);

}  // namespace tb
