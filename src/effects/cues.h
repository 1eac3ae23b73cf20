#pragma once
// Sounds the game plays around the stages' own steps (a part landing, the brush at work, a
// tap on the scenery). They play from a `Cues` component on a host object the caller picks
// (the stage's own), never from the scene objects the steps use, and a trace names each by its
// recipe: {"type":"sound","name":"Cue <recipe>",...}. A loop ends with its host, so a scene
// load never leaves one running.
#include <string>
#include <string_view>
#include <vector>

#include "core/world.h"

namespace tb {

class Cues final : public Component {
public:
    static constexpr const char* kTypeName = "Cues";
    // The host's cues, added on first use.
    static Cues& of(Object& host);

    void play(std::string_view clip, float volume = 1);       // once; several may overlap
    void startLoop(std::string_view clip, float volume = 1);  // from the start if it plays
    void stopLoop(std::string_view clip);
    ~Cues() override;

private:
    uint64_t keyOf(std::string_view clip);
    void report(std::string_view clip, std::string_view action);
    std::vector<std::string> clips_;  // a clip's index makes its voice key
    std::vector<std::string> looping_;
};

}  // namespace tb
