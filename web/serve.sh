#!/bin/sh
# Builds the web version and serves it on http://127.0.0.1:PORT/ (8080 unless given).
#   web/serve.sh [PORT]            build, then serve
#   TB_NO_BUILD=1 web/serve.sh     serve what is built
set -eu
cd "$(dirname "$0")/.."
port="${1:-8080}"
# Debian's emscripten finds its JavaScript modules only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
if [ -z "${TB_NO_BUILD:-}" ]; then
  if cmake --list-presets 2>/dev/null | grep -q '"web"'; then
    cmake --preset web
    cmake --build --preset web
  else
    cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
      --toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
    cmake --build build-web
  fi
fi
# 127.0.0.1 is a secure context, so the service worker and the app install work there too.
exec node web/server.mjs "$port" build-web/site
