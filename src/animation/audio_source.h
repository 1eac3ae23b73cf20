#pragma once
// Sound sources: an object's sound, played through the world's mixer on the effects bus or the
// music bus, looping or once.
#include <string>
#include <string_view>

#include "audio/sound.h"
#include "core/components.h"

namespace tb {

class AudioSource final : public Component {
public:
    static constexpr const char* kTypeName = "AudioSource";
    std::string clip;
    bool loop = false;
    bool playOnAwake = false;
    float volume = 1;
    bool music = false;  // plays on the music bus, which a grown-up may silence on its own

    void start() override;
    void play();
    void stop();
    void playOneShot(std::string_view clipName, float volumeScale = 1);
    bool isPlaying() const;
    ~AudioSource() override;

private:
    double startedAt_ = -1;
    double length_ = 0;
    bool playing_ = false;
    uint64_t voiceKey() const;
    SoundBus bus() const { return music ? SoundBus::Music : SoundBus::Effects; }
};

}  // namespace tb
