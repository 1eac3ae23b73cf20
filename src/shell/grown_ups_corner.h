#pragma once
// The grown-ups' corner: opened from the menu's small corner button through the parental
// gate. One tap on an icon switches a setting (music, sound level, easy placement, assisted
// play, play timer, one-switch play, the grown-ups' language), stored at once and in effect at
// once; short labels, in the grown-up's language, say what each is for. The privacy notice
// opens from here, and the ad mode is shown, not changed. The cross or the back key closes it.
#include "animation/script.h"

namespace tb {

class GrownUpsCorner : public Script {
public:
    static constexpr const char* kTypeName = "GrownUpsCorner";
    enum Switch { kMusic, kSound, kEasyPlacement, kAssistedPlay, kPlayTimer, kOneSwitch, kLanguage, kSwitches };

    static GrownUpsCorner& open(World& world);
    static bool isOpen(World& world);

    void update() override;
    void Toggle(int which);  // one of Switch
    void Privacy();          // the menu's privacy notice, in place of the corner
    void Close();

private:
    void show();
};

void registerGrownUpsCorner(Registry& r);

}  // namespace tb
