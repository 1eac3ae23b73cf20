#pragma once
// Roofing (scene 6): four roof parts fly in one at a time; the child drags each onto its
// place on the house, and after the fourth the Next button comes in.
#include "stages/stage.h"

namespace tb {

class Roof final : public Stage {
public:
    static constexpr const char* kTypeName = "Roof";

    void start() override;
    void update() override {}

    void P1D();
    void SecondP();
    void P2D();
    void ThirdP();
    void P3D();
    void FourP();
    void P4D();
    void NextBtn();

private:
    void flyIn(int part, float x, float y, float delay, const char* landed);
    void arm(int part);
};

}  // namespace tb
