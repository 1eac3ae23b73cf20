#pragma once
// When the play timer's minutes are up, the stage in progress finishes and, in place of the
// next scene, the house rests at night: a calm picture over everything, the music fading out,
// nothing a child can press to go on. Only the grown-ups' button in the corner, through the
// gate, plays on: the next scene loads and the timer starts over.
#include "animation/script.h"

namespace tb {

class RestingScene final : public Script {
public:
    static constexpr const char* kTypeName = "RestingScene";

    // Covers the scene; `nextScene` is where play goes on once a grown-up lets it.
    static RestingScene& open(World& world, int nextScene);
    static bool isOpen(World& world);
    // The stage's way on (a scene index to load), unless the timer is up: then the rest
    // shows and true says the load waits for a grown-up.
    static bool restInstead(World& world, int nextScene);

    int nextScene = 0;
    void GrownUps();  // the corner button: the gate, then play on

private:
    void playOn();
};

void registerRestingScene(Registry& r);

}  // namespace tb
