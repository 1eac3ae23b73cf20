#pragma once
// Content packs read through SDL's file functions: on a phone SDL_RWFromFile opens files
// inside the app package's assets, so the same call reads the pack on desktop and Android.
#include <memory>
#include <string>

#include "content/content_files.h"

namespace tb {

std::unique_ptr<PackedContent> openPackWithSdl(const std::string& file, std::string& error);

}  // namespace tb
