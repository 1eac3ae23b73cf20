#pragma once
// What the window does between frames, the same for the program and its tests: SDL's queued
// events into the game, the lifecycle (the game's clock and the sound stop while the app is
// in the background, the window is hidden or another app holds the sound), and after a
// render reset, a renderer and textures made anew.
#include <vector>

#include "backends/sdl/events.h"

namespace tb {

class Painter;
class SdlAudio;
class SdlDevice;
class World;

class EventPump {
public:
    // `audio` may be null (no sound device, or not yet: see setAudio).
    EventPump(SdlDevice& device, World& world, Painter& painter, SdlAudio* audio);
    // The sound device once it is open; the next pump pauses it when the app is stopped.
    void setAudio(SdlAudio* audio) { audio_ = audio; }
    // Reads every queued event; false once the program should close.
    bool pump();
    // This pump's actions, for the trace.
    const std::vector<DeviceAction>& actions() const { return actions_; }
    // Whether a frame may be drawn now.
    bool drawing() const { return lifecycle_.drawing(); }

private:
    bool renderReset(bool deviceLost);

    SdlDevice& device_;
    World& world_;
    Painter& painter_;
    SdlAudio* audio_;
    EventTranslator translator_;
    Lifecycle lifecycle_;
    std::vector<DeviceAction> actions_;
};

}  // namespace tb
