/*
 * Chooses how the window gets drawn and makes the SDL renderer for it. The platform, two
 * environment values and a GPU probe are gathered into plain facts, a decision without SDL calls
 * turns them and the user's choice into an ordered list of attempts, and the attempts are then
 * tried until one gives a renderer. The decision also carries a sentence saying why, which callers
 * can show or log.
 */
#include "backends/sdl/renderer_choice.h"

#include <cstdlib>
#include <cstring>

#include "backends/sdl/os.h"

namespace tb {

namespace {

// An unset variable and one set to nothing both come back as an empty string; std::string must not
// be built from the null that getenv gives.
std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool isSoftwareRasteriser(const std::string& name) {
    return name == "llvmpipe" || name == "softpipe" || name == "swrast";
}

// GL on the GPU: with vsync if the driver offers it, else whatever the window can have.
std::vector<RendererAttempt> glAttempts(const std::string& driver) {
    return {{driver, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC}, {driver, 0}};
}

}  // namespace

RendererFacts rendererFactsHere() {
    RendererFacts f;
    f.android = std::strcmp(SDL_GetPlatform(), "Android") == 0;
    f.libglAlwaysSoftware = environment("LIBGL_ALWAYS_SOFTWARE");
    f.galliumDriver = environment("GALLIUM_DRIVER");
    // The short circuit skips the render node probe on Android, where planRenderer decides before
    // looking at this fact.
    f.gpuRenderNode = !f.android && os::hasGpuRenderNode();
    return f;
}

RendererPlan planRenderer(RendererChoice choice, const RendererFacts& f) {
    RendererPlan plan;
    if (f.android) {
        // Never the software renderer, whatever was asked: it would find no framebuffer, and
        // the game would not start at all.
        plan.attempts = glAttempts("opengles2");
        plan.why = choice == RendererChoice::Software
                       ? "the software renderer was asked for, but Android windows have no framebuffer for it"
                       : "Android draws with OpenGL ES 2 (its windows have no framebuffer for the software renderer)";
        return plan;
    }
    // An empty driver name makes createRenderer pass index -1, so here the flag alone selects the
    // software renderer.
    auto software = [&](std::string why) {
        plan.software = true;
        plan.attempts = {{"", SDL_RENDERER_SOFTWARE}};
        plan.why = std::move(why);
        return plan;
    };
    auto gl = [&](std::string why) {
        plan.attempts = glAttempts("");
        plan.why = std::move(why);
        return plan;
    };
    if (choice != RendererChoice::Auto)
        return choice == RendererChoice::Software ? software("as asked with --renderer")
                                                  : gl("as asked with --renderer");
    // "0" counts as switched off, like unset; other text, such as "1" or "true", selects software.
    if (!f.libglAlwaysSoftware.empty() && f.libglAlwaysSoftware != "0")
        return software("LIBGL_ALWAYS_SOFTWARE is set, so GL would run on a software rasteriser");
    if (isSoftwareRasteriser(f.galliumDriver))
        return software("GALLIUM_DRIVER is " + f.galliumDriver + ", a software rasteriser");
    if (!f.gpuRenderNode)
        return software("no GPU render node in /dev/dri, so the only GL driver is a software rasteriser");
    return gl("a GPU render node is present");
}

SDL_Renderer* createRenderer(SDL_Window* window, const RendererPlan& plan, std::string& failures) {
    failures.clear();
    auto failed = [&] {
        if (!failures.empty()) failures += "; ";
        failures += SDL_GetError();
    };
    for (const RendererAttempt& a : plan.attempts) {
        // With -1, SDL itself picks the first driver that supports the flags.
        int index = -1;
        if (!a.driver.empty()) {
            for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && index < 0; ++i) {
                SDL_RendererInfo info{};
                if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && a.driver == info.name) index = i;
            }
            if (index < 0) {
                // Setting SDL's error lets failed() report a missing driver the same way as a
                // failed creation.
                SDL_SetError("this SDL has no %s renderer", a.driver.c_str());
                failed();
                continue;
            }
        }
        if (SDL_Renderer* r = SDL_CreateRenderer(window, index, a.flags)) return r;
        failed();
    }
    return nullptr;
}

}  // namespace tb
