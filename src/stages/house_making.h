#pragma once
// The house-assembly stage (scene 2): seven pieces fly in and the child drags each onto its
// place on the house, the first three first. The stage counts placed pieces as the children
// of "Bg", where every placed piece ends up.
#include "stages/stage.h"

namespace tb {

class HouseMaking : public Stage {
public:
    static constexpr const char* kTypeName = "HouseMaking";

    bool partFirst = true;   // pieces 4 to 7 are still waiting
    bool partSecond = true;  // the Next button has not been called in

    void start() override;
    void update() override;
    void AlDrags();

private:
    void arm(int n);
};

}  // namespace tb
