#pragma once
// A world's current draw list as a PNG, with no window and no display: the software renderer
// on a surface. The runner's `shot FILE` and `--png FILE` and the tests use it.
#include <memory>
#include <string>

#include "base/types.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace tb {

class World;
class Painter;

// Keeps its rasterised art between pictures, for a run that takes many.
class OffscreenCanvas {
public:
    OffscreenCanvas(World& world, Vec2 size, std::string fontPath = {});
    ~OffscreenCanvas();
    bool ok() const { return painter_ != nullptr; }
    const std::string& error() const { return error_; }
    // Draws the world's last draw list.
    void draw();
    bool savePng(const std::string& file, std::string& error);
    // The pixel at x, y (top left origin) as 0xRRGGBBAA.
    uint32_t pixel(int x, int y) const;
    Vec2 size() const { return size_; }

private:
    World& world_;
    Vec2 size_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<Painter> painter_;
    std::string error_;
};

bool renderPng(World& world, Vec2 size, const std::string& file, std::string& error);

}  // namespace tb
