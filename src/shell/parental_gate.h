#pragma once
// The grown-ups' question in front of anything that leaves the game (the store page): three
// numbers written as words, to be tapped in order on a pad of digits. A child who cannot yet
// read the words gets through by chance about once in a thousand tries; a parent in seconds.
// The gate covers the whole screen, so nothing beneath it takes a press while it is up.
#include <functional>
#include <string>

#include "platform/script.h"

namespace tb {

class ParentalGate : public Script {
public:
    static constexpr const char* kTypeName = "ParentalGate";
    static constexpr int kLength = 3;

    // Builds the gate over the current scene; `onPass` runs once, when the answer is right.
    static ParentalGate& open(World& world, std::function<void()> onPass);
    static bool isOpen(World& world);

    int answer[kLength] = {};
    int entered = 0;
    std::function<void()> onPass;

    void Digit(int n);  // a key of the pad
    void Close();       // the cross: back to the game, nothing opened

private:
    void showProgress();
    std::string progress_;
};

void registerParentalGate(Registry& r);

}  // namespace tb
