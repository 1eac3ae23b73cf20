#include "backends/sdl/sdl_content.h"

#include <SDL.h>

namespace tb {

std::unique_ptr<PackedContent> openPackWithSdl(const std::string& file, std::string& error) {
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) {
        error = file + ": cannot be read (" + SDL_GetError() + ")";
        return nullptr;
    }
    std::string bytes;
    const Sint64 size = SDL_RWsize(rw);
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    char buffer[64 * 1024];
    for (size_t n; (n = SDL_RWread(rw, buffer, 1, sizeof buffer)) > 0;) bytes.append(buffer, n);
    SDL_RWclose(rw);
    return PackedContent::parse(std::move(bytes), file, error);
}

}  // namespace tb
