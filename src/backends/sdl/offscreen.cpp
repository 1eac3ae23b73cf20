/*
 * Paints a world's draw list into a surface in memory, then saves it as a PNG or reads single
 * pixels back. The constructor makes surface, renderer and painter in that order and stops at the
 * first failure, so a null painter marks a canvas that cannot draw and error_ says why. The
 * surface holds a picture only after draw(), which must come before savePng() or pixel().
 */
#include "backends/sdl/offscreen.h"

#include <SDL.h>
#include <SDL_image.h>

#include "backends/sdl/painter.h"
#include "core/world.h"

namespace tb {

OffscreenCanvas::OffscreenCanvas(World& world, Vec2 size, std::string fontPath) : world_(world), size_(size) {
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    if (w < 1 || h < 1 || w > 16384 || h > 16384) {
        error_ = "a picture needs a size between 1x1 and 16384x16384";
        return;
    }
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (!renderer_) {
        error_ = std::string("the offscreen renderer could not be made: ") + SDL_GetError();
        return;
    }
    painter_ = std::make_unique<Painter>(renderer_, world.content(), world.log(), findFont(fontPath));
    painter_->setFallbackFont(findFallbackFont(world.options().contentDir));
}

OffscreenCanvas::~OffscreenCanvas() {
    painter_.reset();  // its textures belong to the renderer
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenCanvas::draw() {
    if (!painter_) return;
    painter_->draw(world_.drawList(), size_);
    // SDL may queue draw calls; presenting flushes them into the surface, which savePng() and
    // pixel() read directly.
    SDL_RenderPresent(renderer_);
}

bool OffscreenCanvas::savePng(const std::string& file, std::string& error) {
    if (!painter_) {
        error = error_;
        return false;
    }
    if (IMG_SavePNG(surface_, file.c_str()) != 0) {
        error = "could not write " + file + ": " + IMG_GetError();
        return false;
    }
    return true;
}

uint32_t OffscreenCanvas::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return 0;
    // The pitch counts bytes, so the row is found through a byte pointer before the cast to 32-bit
    // pixels.
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
    // Alpha moves from the top byte to the bottom: 0xFF102030 becomes 0x102030FF.
    return (argb << 8) | (argb >> 24);
}

bool renderPng(World& world, Vec2 size, const std::string& file, std::string& error) {
    OffscreenCanvas canvas(world, size);
    if (!canvas.ok()) {
        error = canvas.error();
        return false;
    }
    canvas.draw();
    return canvas.savePng(file, error);
}

}  // namespace tb
