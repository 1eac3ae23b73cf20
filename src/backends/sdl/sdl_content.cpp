#include "backends/sdl/sdl_content.h"

#include <SDL.h>

#include "base/files.h"

namespace tb {

std::unique_ptr<PackedContent> openPackWithSdl(const std::string& file, std::string& error) {
    // A path on the file system must be a regular file under the cap; one that is not there
    // may still be in a phone's app package, which only SDL sees, and is read up to the cap.
    if (const FileCheck check = checkFile(file); check != FileCheck::Readable && check != FileCheck::Missing) {
        error = file + ": " + describe(check);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) {
        error = file + ": cannot be read (" + SDL_GetError() + ")";
        return nullptr;
    }
    std::string bytes;
    if (const Sint64 size = SDL_RWsize(rw); size > 0 && static_cast<std::uintmax_t>(size) <= kMaxFileBytes)
        bytes.reserve(static_cast<size_t>(size));
    char buffer[64 * 1024];
    for (size_t n; bytes.size() <= kMaxFileBytes && (n = SDL_RWread(rw, buffer, 1, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    SDL_RWclose(rw);
    if (bytes.size() > kMaxFileBytes) {
        error = file + ": " + describe(FileCheck::TooLarge);
        return nullptr;
    }
    return PackedContent::parse(std::move(bytes), file, error);
}

}  // namespace tb
