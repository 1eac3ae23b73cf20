/*
 * Steps through a named clip by elapsed time and puts each newly reached frame on the object's
 * Sprite, with a sound where the clip asks for one.
 */
#include "animation/sprite_animator.h"

#include <algorithm>

namespace tb {

void SpriteAnimator::start() {
    if (playOnStart && !defaultClip.empty()) play(defaultClip);
}

void SpriteAnimator::play(std::string_view name) {
    // current_ points into clips, so that list must not change while a clip plays.
    current_ = nullptr;
    for (auto& c : clips)
        if (c.name == name) current_ = &c;
    if (!current_) {
        world().log().error("Animation clip \"" + std::string(name) + "\" is not on \"" + object().name() + "\"");
        return;
    }
    clipTime_ = 0;
    shownFrame_ = -1;
    update();
}

void SpriteAnimator::stop() { current_ = nullptr; }

void SpriteAnimator::update() {
    if (!current_ || current_->frames.empty()) return;
    // Right after play no time is added, so the clip opens on frame 0.
    if (shownFrame_ >= 0) clipTime_ += world().deltaTime();
    const int count = static_cast<int>(current_->frames.size());
    // At 12 frames a second, 0.25 s gives frame 3.
    int frame = static_cast<int>(clipTime_ * std::max(current_->fps, 0.001f));
    bool finished = false;
    if (current_->loop)
        frame %= count;
    else if (frame >= count) {
        frame = count - 1;
        finished = true;
    }
    if (frame != shownFrame_) {
        shownFrame_ = frame;
        if (Sprite* s = object().get<Sprite>()) s->setSprite(current_->frames[static_cast<size_t>(frame)]);
        if (frame == current_->soundFrame)
            if (auto* a = object().get<AudioSource>()) a->playOneShot(a->clip);
    }
    if (finished) {
        const Clip* done = current_;
        // Cleared before the call, so a clip the delegate starts is kept.
        current_ = nullptr;
        if (animationCompleteDelegate) animationCompleteDelegate(*this, *done);
    }
}

}  // namespace tb
