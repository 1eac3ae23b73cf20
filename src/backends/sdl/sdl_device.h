#pragma once
// The desktop device: an SDL window (or an offscreen surface for screenshots), the clock,
// sound through an SDL audio callback, preferences in a file, links through xdg-open and
// reachability from the network interfaces.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/sdl/file_prefs.h"
#include "backends/sdl/os.h"
#include "backends/sdl/renderer_choice.h"
#include "seams/device.h"

namespace tb {

class Log;
class Mixer;

struct SdlDeviceOptions {
    Vec2 size{1280, 720};
    bool fullscreen = false;
    // No window at all: a software renderer on a surface, and a clock that moves only when
    // advance() is called, so a screenshot at 1 s is the same picture on any machine.
    bool offscreen = false;
    std::string prefsPath;  // empty: prefs in dataFolder()
    std::string title = "Tiny Builder";
    // Auto takes SDL's software renderer, with no GL framebuffer behind the window, when GL
    // could only run on a software rasteriser: that GL costs far more time and memory to
    // start than it saves in drawing. Android always draws with OpenGL ES 2.
    RendererChoice renderer = RendererChoice::Auto;
};

class SdlDevice : public Device {
public:
    // Returns nullptr with a message when SDL or the window cannot be set up.
    static std::unique_ptr<SdlDevice> create(const SdlDeviceOptions& options, std::string& error);
    ~SdlDevice() override;

    double realTime() const override;
    Vec2 screenSize() const override;
    Prefs& prefs() override { return prefs_; }
    bool openUrl(std::string_view url) override;
    bool reachable() const override;
    void quit() override { quit_ = true; }
    void setCursorVisible(bool visible) override;
    bool has(Capability c) const override;
    std::vector<std::string> preferredLocales() const override;
    float textWidth(std::string_view text, float lineHeight) const override {
        return measure_ ? measure_(text, lineHeight) : Device::textWidth(text, lineHeight);
    }
    // The painter that draws the text measures it.
    void setTextMeasure(std::function<float(std::string_view, float)> measure) { measure_ = std::move(measure); }

    SDL_Renderer* renderer() const { return renderer_; }
    // A new renderer in place of one whose device was lost (every texture of the old one is
    // gone with it); false with the reason when none can be made.
    bool rebuildRenderer(std::string& error);
    SDL_Window* window() const { return window_; }
    SDL_Surface* surface() const { return surface_; }  // offscreen only
    bool quitRequested() const { return quit_; }
    bool vsync() const { return vsync_; }
    // Which renderer the window got and why, for the log; empty offscreen.
    const std::string& rendererNote() const { return rendererNote_; }
    Vec2 windowSize() const;  // points, which mouse events are in
    void toggleFullscreen();
    void advance(double seconds) { virtualTime_ += seconds; }  // offscreen clock
    void reapChildren() { os::reapChildren(children_); }
    FilePrefs& filePrefs() { return prefs_; }
    // Routes the device's own complaints (prefs, links) into the game's log once it exists.
    void attachLog(Log* log);
    void setSoundAvailable(bool on) { sound_ = on; }

private:
    SdlDevice(const SdlDeviceOptions& options, std::string prefsPath);

    bool makeRenderer(std::string& error);

    SdlDeviceOptions options_;
    RendererPlan plan_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    Uint64 start_ = 0;
    double virtualTime_ = 0;
    bool quit_ = false;
    bool vsync_ = false;
    bool sound_ = false;
    std::string rendererNote_;
    FilePrefs prefs_;
    Log* log_ = nullptr;
    std::vector<pid_t> children_;
    std::function<float(std::string_view, float)> measure_;
    mutable double reachCheckedAt_ = -1;
    mutable bool reachable_ = false;
};

// The app's own folder for what it keeps (the preferences): $XDG_DATA_HOME/tinybuilder, else
// ~/.local/share/tinybuilder on desktop Linux; SDL's pref path elsewhere (an Android phone's
// internal storage) and wherever neither variable is set. Empty when there is none.
std::string dataFolder();
// The folder for what can be made again (rasterised art, rendered sounds): the XDG cache
// folder, else ~/.cache/tinybuilder, on desktop Linux; a `cache` folder in SDL's pref path
// elsewhere and without HOME. Created when missing; empty when it cannot be.
std::string cacheFolder(const std::string& sub);

// Pulls the mixed game sound from the audio thread. Declared after the world, so that it
// closes before the mixer it reads goes away. No audio device is not an error: silence.
class SdlAudio {
public:
    SdlAudio(Mixer& mixer, Log& log);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    bool open() const { return device_ != 0; }
    void pause(bool paused);
    bool playing() const { return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING; }

private:
    static void callback(void* self, Uint8* stream, int len);
    Mixer& mixer_;
    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
};

}  // namespace tb
