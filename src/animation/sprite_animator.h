#pragma once
// Sprite animation: named clips of frames shown in turn on the object's Sprite.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "animation/audio_source.h"
#include "core/components.h"

namespace tb {

class SpriteAnimator final : public Component {
public:
    static constexpr const char* kTypeName = "SpriteAnimator";
    struct Clip {
        std::string name;
        std::vector<std::string> frames;
        float fps = 12;
        bool loop = false;
        int soundFrame = -1;  // the frame that plays the object's AudioSource when shown (a blow, a step)
    };
    std::vector<Clip> clips;
    std::string defaultClip;
    bool playOnStart = true;  // off where a script plays the default clip when it is time

    void start() override;
    void update() override;
    void play(std::string_view clip);
    void stop();
    bool playing() const { return current_ != nullptr; }
    const Clip* currentClip() const { return current_; }
    // The one completion slot: called when a non-looping clip has shown its last frame.
    std::function<void(SpriteAnimator&, const Clip&)> animationCompleteDelegate;

private:
    const Clip* current_ = nullptr;
    float clipTime_ = 0;
    int shownFrame_ = -1;
};

}  // namespace tb
