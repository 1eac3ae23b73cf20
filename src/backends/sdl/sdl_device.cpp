/*
 * Sets up SDL's window or an offscreen surface, puts a renderer on it, and answers the game's
 * questions about time, size, links, network and locale. Creation starts the video system, plans
 * the renderer, opens the window and then makes the renderer, each step needing the one before.
 * Offscreen, the clock moves by hand and links open nothing, so runs can be repeated. A separate
 * audio object starts its own SDL subsystem and feeds the mixer's samples to a callback on SDL's
 * audio thread.
 */
#include "backends/sdl/sdl_device.h"

#include <algorithm>

#include "audio/sound.h"
#include "base/log.h"

namespace tb {

namespace {
// SDL's folder for the app, without its last slash; empty when SDL knows none.
std::string prefPath(const std::string& sub) {
    // SDL hands over a string that must be released with SDL_free, so it is copied before that;
    // null means SDL has no folder and becomes an empty string.
    char* path = SDL_GetPrefPath("", "tinybuilder");
    std::string folder = path ? path : "";
    SDL_free(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // With no subfolder asked for, the base folder is returned as it is and makeFolder is not
    // called.
    if (folder.empty() || sub.empty()) return folder;
    folder += "/" + sub;
    return os::makeFolder(folder) ? folder : std::string();
}

// An unknown data folder gives an empty path, not "/prefs" at the root of the file system.
std::string defaultPrefsPath() {
    const std::string folder = dataFolder();
    return folder.empty() ? std::string() : folder + "/prefs";
}
}  // namespace

std::string dataFolder() {
#if defined(__linux__) && !defined(__ANDROID__)
    // Where the preferences have always been kept on the desktop.
    if (std::string folder = os::dataFolder(); !folder.empty()) return folder;
#endif
    return prefPath("");
}

std::string cacheFolder(const std::string& sub) {
#if defined(__linux__) && !defined(__ANDROID__)
    if (std::string folder = os::cacheFolder(sub); !folder.empty()) return folder;
#endif
    return prefPath("cache/" + sub);
}

SdlDevice::SdlDevice(const SdlDeviceOptions& options, std::string prefsPath)
    : options_(options), start_(SDL_GetPerformanceCounter()), prefs_(std::move(prefsPath)) {}

std::unique_ptr<SdlDevice> SdlDevice::create(const SdlDeviceOptions& o, std::string& error) {
    std::string prefsPath = o.prefsPath.empty() ? defaultPrefsPath() : o.prefsPath;
    // From here the unique_ptr owns the half-built device, so each early return runs the
    // destructor, which skips handles that are still null.
    std::unique_ptr<SdlDevice> d(new SdlDevice(o, std::move(prefsPath)));
    int w = std::max(1, static_cast<int>(o.size.x)), h = std::max(1, static_cast<int>(o.size.y));
    if (o.offscreen) {
        // No display is needed for a picture: the dummy driver always initialises.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL could not start: ") + SDL_GetError();
            return nullptr;
        }
        // The surface has to exist before makeRenderer, which draws onto it when offscreen.
        d->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!d->surface_ || !d->makeRenderer(error)) {
            // A failed surface skips makeRenderer, leaving no message from it; a message that
            // makeRenderer did write is kept.
            if (error.empty()) error = std::string("The offscreen picture could not be made: ") + SDL_GetError();
            return nullptr;
        }
        return d;
    }
    // A child's tablet has touch: do not let SDL turn fingers into mouse presses twice over,
    // and let a first tap on an unfocused window count.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // The lambda's scope ends LeanVideoStart's lifetime once SDL_InitSubSystem has returned, so it
    // covers the start but not the window and renderer made later.
    const bool started = [] {
        os::LeanVideoStart lean;
        return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }();
    if (!started) {
        error = std::string("SDL could not start: ") + SDL_GetError();
        return nullptr;
    }
    d->plan_ = planRenderer(o.renderer, rendererFactsHere());
    // The hint has to be set before the window exists, so that SDL does not put an accelerated
    // framebuffer behind the software renderer.
    if (d->plan_.software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A window no larger than the display can show: a bigger one only costs memory and time.
    if (SDL_Rect usable{};
        SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 && (w > usable.w || h > usable.h)) {
        // The smaller ratio keeps the shape and fits both sides: 1280x720 on a usable 1024x700
        // gives ratios 0.8 and about 0.97, so the window opens at 1024x576.
        const double k = std::min(static_cast<double>(usable.w) / w, static_cast<double>(usable.h) / h);
        const int fitW = std::max(1, static_cast<int>(w * k)), fitH = std::max(1, static_cast<int>(h * k));
        d->sizeNote_ = "Window " + std::to_string(w) + "x" + std::to_string(h) +
                       " is larger than the display shows; opened at " + std::to_string(fitW) + "x" +
                       std::to_string(fitH);
        w = fitW;
        h = fitH;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    d->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!d->window_) {
        error = std::string("The window could not be opened: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(d->window_, 320, 180);
    if (!d->makeRenderer(error)) return nullptr;
    return d;
}

// Serves both the first start and rebuildRenderer, so it relies on options_, plan_ and the surface
// or window being set already. For a window it also refreshes the vsync flag and the note for the
// log.
bool SdlDevice::makeRenderer(std::string& error) {
    if (options_.offscreen) {
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!renderer_) error = std::string("The offscreen renderer could not be made: ") + SDL_GetError();
        return renderer_ != nullptr;
    }
    std::string failures;
    renderer_ = createRenderer(window_, plan_, failures);
    if (!renderer_) {
        error = "No renderer for the window (" + plan_.why + "): " + failures;
        return false;
    }
    SDL_RendererInfo info{};
    // Vsync is read back from the renderer because a fallback attempt may have been the one that
    // worked, and that one does not ask for it.
    if (SDL_GetRendererInfo(renderer_, &info) == 0) vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    rendererNote_ = std::string("Renderer: ") + (info.name ? info.name : "unknown") + ", " + plan_.why;
    if (!failures.empty()) rendererNote_ += " (first tries failed: " + failures + ")";
    return true;
}

// The old renderer goes first because an SDL window can hold one renderer at a time. Clearing the
// pointer keeps the destructor from destroying it again if the new one cannot be made. The
// original plan is reused, so the same drivers are tried in the same order.
bool SdlDevice::rebuildRenderer(std::string& error) {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return makeRenderer(error);
}

// The renderer is destroyed before the window or surface it draws on, and the video system is
// released last.
SdlDevice::~SdlDevice() {
    os::reapChildren(children_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (surface_) SDL_FreeSurface(surface_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The sink keeps the raw log pointer, so the log must outlive the attachment; passing null drops
// both the pointer and the sink before a log goes away.
void SdlDevice::attachLog(Log* log) {
    log_ = log;
    if (log)
        prefs_.setErrorSink([log](std::string_view text) { log->error(text); });
    else
        prefs_.setErrorSink({});
}

// Counts seconds from the device's construction, or the sum of the advance() calls when offscreen.
double SdlDevice::realTime() const {
    if (options_.offscreen) return virtualTime_;
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Gives pixels, which on a high-density display can be more than the points of windowSize().
// Without a usable renderer size it falls back to the size asked for in the options.
Vec2 SdlDevice::screenSize() const {
    int w = 0, h = 0;
    if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0)
        return {static_cast<float>(w), static_cast<float>(h)};
    return options_.size;
}

Vec2 SdlDevice::windowSize() const {
    if (!window_) return screenSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlDevice::toggleFullscreen() {
    if (!window_) return;
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the bit of ordinary fullscreen, so this test is true
    // for either kind.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlDevice::openUrl(std::string_view url) {
    if (!isOpenableUrl(url)) return false;
    // Each accepted link is also a chance to collect openers started earlier that have since
    // finished.
    os::reapChildren(children_);
    if (options_.offscreen) return true;  // a screenshot run opens nothing on anyone's desktop
#if SDL_VERSION_ATLEAST(2, 0, 14)
    // The system's own opener: an intent on Android, xdg-open on Linux, without a shell.
    if (SDL_OpenURL(std::string(url).c_str()) == 0) return true;
    if (log_) log_->error(std::string("The link could not be opened: ") + SDL_GetError());
    return false;
#else
    const pid_t pid = os::spawnDetached({"xdg-open", std::string(url)});
    if (pid < 0) {
        if (log_) log_->error("The link could not be opened: xdg-open did not start");
        return false;
    }
    // The process id is kept so that reapChildren can collect the opener once it exits.
    children_.push_back(pid);
    return true;
#endif
}

bool SdlDevice::reachable() const {
    // The game may ask every frame; the interfaces are read at most every two seconds.
    const double now = realTime();
    // A negative time means nothing has been read yet, so the first call reads at once. After a
    // read at 10.0 s, calls before 12.0 s get the stored answer; offscreen this follows the
    // virtual clock.
    if (reachCheckedAt_ < 0 || now - reachCheckedAt_ >= 2.0) {
        reachable_ = os::hasNetworkInterface();
        reachCheckedAt_ = now;
    }
    return reachable_;
}

void SdlDevice::setCursorVisible(bool visible) {
    if (window_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

std::vector<std::string> SdlDevice::preferredLocales() const {
    std::vector<std::string> out;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    // SDL ends the list with an entry whose language is null. A language "en" with country "US"
    // becomes "en-US", and a null list gives an empty result.
    for (const SDL_Locale* l = locales; l && l->language; ++l)
        out.push_back(l->country ? std::string(l->language) + "-" + l->country : std::string(l->language));
    SDL_free(locales);
    return out;
}

bool SdlDevice::has(Capability c) const {
    switch (c) {
        case Capability::Draws:
            return true;
        case Capability::Sound:
            return sound_;
        case Capability::Touch:
            return window_ && SDL_GetNumTouchDevices() > 0;
        case Capability::Quit:
            return true;
    }
    return false;
}

SdlAudio::SdlAudio(Mixer& mixer, Log& log) : mixer_(mixer) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.info(std::string("No sound: the audio system did not start (") + SDL_GetError() + ")");
        return;
    }
    // Kept apart from device_ so that the destructor releases the audio subsystem even when no
    // device could be opened.
    started_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;  // about 23 ms: short enough that a tap's pop follows the tap
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    // SDL converts to whatever the hardware takes; the mixer always renders mono 44.1 kHz.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        log.info(std::string("No sound: no audio device could be opened (") + SDL_GetError() + ")");
        return;
    }
    // SDL opens devices paused; the callback starts to run after this.
    SDL_PauseAudioDevice(device_, 0);
}

// Closing the device first ends the callbacks, which use this object and its mixer, before the
// subsystem is released.
SdlAudio::~SdlAudio() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::pause(bool paused) {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

// Runs on SDL's audio thread. The length is in bytes, so a full buffer of 1024 mono floats arrives
// as 4096 and is rendered as 1024 samples.
void SdlAudio::callback(void* self, Uint8* stream, int len) {
    auto* audio = static_cast<SdlAudio*>(self);
    audio->mixer_.render(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

}  // namespace tb
