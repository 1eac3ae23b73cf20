#include "backends/sdl/event_pump.h"

#include "backends/sdl/painter.h"
#include "backends/sdl/sdl_device.h"
#include "core/world.h"

namespace tb {

EventPump::EventPump(SdlDevice& device, World& world, Painter& painter, SdlAudio* audio)
    : device_(device), world_(world), painter_(painter), audio_(audio) {}

bool EventPump::pump() {
    actions_.clear();
    SDL_Event e;
    while (SDL_PollEvent(&e)) translator_.translate(e, device_.windowSize(), device_.screenSize(), actions_);
    bool running = true;
    for (const DeviceAction& a : actions_) {
        if (a.kind == DeviceAction::Kind::ToggleFullscreen) device_.toggleFullscreen();
        if (a.kind == DeviceAction::Kind::RenderReset) running = renderReset(a.deviceLost) && running;
    }
    running = applyActions(actions_, world_, lifecycle_) && running;
    if (audio_) audio_->pause(lifecycle_.stopped());
    return running;
}

bool EventPump::renderReset(bool deviceLost) {
    if (!deviceLost) {
        // Only render targets lost their pixels; the painter draws none, but its textures are
        // made again all the same, which costs a frame and guards against a driver that lost more.
        painter_.useRenderer(device_.renderer());
        return true;
    }
    painter_.releaseTextures();
    std::string error;
    if (!device_.rebuildRenderer(error)) {
        world_.log().error("The renderer could not be made again after the graphics device was lost: " + error);
        return false;
    }
    painter_.useRenderer(device_.renderer());
    world_.log().info("The graphics device was lost; drawing again with a new renderer");
    return true;
}

}  // namespace tb
