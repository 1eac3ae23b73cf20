#pragma once
// What to touch next. `IdleHints` watches for a child who has touched nothing for a while
// (6 s) while the game waits on them: a glowing ring then pulses on the live thing (a part to
// place, an armed tool, a live button) and, for a part, its place shows faint. It goes at the
// first touch and comes back after the next idle spell; the preference "IdleHints" = 0 turns
// it off. A part that must be dragged is also shown being dragged: the first time one waits in
// a stage, and again each time the ring comes to one, a ghost hand presses on it, carries a
// faint copy to its place and lifts. It is a drawing only: the part stays where it is and the
// hand takes no touch. `PanelLook` lets a panel's buttons tell their state at rest: live ones in full
// colour, used ones greyed, not-yet ones asleep.
// Both draw through the draw list alone and change nothing the steps set or read.
#include <string>
#include <vector>

#include "animation/script.h"

namespace tb {

class IdleHints : public Script {
public:
    static constexpr const char* kTypeName = "IdleHints";
    float idleSeconds = 6;

    void start() override;
    void update() override;
    void draw(DrawListBuilder& out) const override;
    // What the ring shows now, and the part's place with it; null while no hint shows.
    Object* hinted() const;
    Object* hintedTarget() const;
    // The part whose drag is being shown now; null when none is.
    Object* demonstrated() const;
    static constexpr double kDemoSeconds = 2.4;

private:
    struct Wait {
        ObjectId live, target;
    };
    Wait waiting();
    bool touched() const;
    void showHint(const Wait& w);
    void demonstrate(const Wait& w);
    void drawDemonstration(DrawListBuilder& out) const;

    bool on_ = true;
    double idleSince_ = 0;
    Wait shown_;
    Wait demo_;             // the part shown being dragged, and its place
    double demoStart_ = 0;  // game time
    bool firstShown_ = false;
};

class PanelLook : public Script {
public:
    static constexpr const char* kTypeName = "PanelLook";
    std::vector<std::string> buttons;

    void update() override;
    void draw(DrawListBuilder& out) const override;  // a tick on each button whose job is done

private:
    bool used(size_t i) const;
    std::vector<bool> offered_;  // per button: it has been live in this scene
};

// The glowing ring round the thing to touch, `breath` (0 to 1) into its slow pulse.
DrawItem hintRing(Object& live, float breath);

void registerHints(Registry& r);

}  // namespace tb
