#pragma once
// Which SDL renderer the window gets, decided from what can be known without making a GL
// context (making one would load the very driver a software choice avoids). The facts are
// gathered apart from the decision, so a test can ask what a phone would get.
#include <SDL.h>

#include <string>
#include <vector>

namespace tb {

enum class RendererChoice { Auto, Software, Gl };

struct RendererFacts {
    // Android's windows draw through OpenGL ES 2 and give the software renderer no
    // framebuffer to draw into.
    bool android = false;
    std::string libglAlwaysSoftware;  // the environment's values, empty when unset
    std::string galliumDriver;
    bool gpuRenderNode = false;
};

// One try at a renderer: a driver by name (empty: the first that fits) with these flags.
struct RendererAttempt {
    std::string driver;
    Uint32 flags = 0;
};

struct RendererPlan {
    // SDL's software renderer on the window's own framebuffer, with GL kept out of it.
    bool software = false;
    std::vector<RendererAttempt> attempts;  // in order, until one gives a renderer
    std::string why;                        // for the log line
};

RendererFacts rendererFactsHere();
RendererPlan planRenderer(RendererChoice choice, const RendererFacts& facts);

// The first attempt that gives a renderer for the window; null with SDL's error when none does.
// `failures` gets the reason of each attempt that came to nothing before it.
SDL_Renderer* createRenderer(SDL_Window* window, const RendererPlan& plan, std::string& failures);

}  // namespace tb
