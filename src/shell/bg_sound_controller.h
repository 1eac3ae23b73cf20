#pragma once
// Decides which copy of the music object lives: the first one, for the whole run. A copy that
// a later scene brings (the menu reached again) removes itself before its music can start,
// so the music never restarts on a scene load. Put it first on the music object.
#include "animation/script.h"

namespace tb {

class BgSoundController : public Script {
public:
    static constexpr const char* kTypeName = "BgSoundController";
    static inline BgSoundController* instance = nullptr;
    void start() override;
    ~BgSoundController() override;
};

}  // namespace tb
