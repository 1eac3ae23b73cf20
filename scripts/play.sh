#!/usr/bin/env bash
# Sets up what the game needs, builds it and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake ninja-build pkg-config nlohmann-json3-dev libgtest-dev libgmock-dev \
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core fonts-comfortaa fontconfig
cmake --preset desktop
cmake --build --preset desktop --target tinybuilder
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here; take a screenshot instead: build-desktop/src/backends/sdl/tinybuilder --screenshot menu.png --at 3"
  exit 0
fi
exec build-desktop/src/backends/sdl/tinybuilder "$@"
