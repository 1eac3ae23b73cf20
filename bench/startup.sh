#!/usr/bin/env bash
# Desktop start-up: process start to the first presented frame, and peak memory, for the
# menu and the heaviest stage (demolition: the most objects and particle systems), in a real
# window under Xvfb, measured with GNU time and the program's own first-frame line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth time
cmake --preset desktop >/dev/null
cmake --build --preset desktop --target tinybuilder >/dev/null
bin=build-desktop/src/backends/sdl/tinybuilder
for scene in 0 1; do
  for run in 1 2 3; do
    out=$(xvfb-run -a -s '-screen 0 1280x720x24' /usr/bin/time -v "$bin" --scene "$scene" --exit-after-first-frame 2>&1)
    first=$(grep -o 'First frame presented [0-9.]* ms' <<<"$out" | grep -o '[0-9.]* ms' || echo '?')
    peak=$(grep 'Maximum resident set size' <<<"$out" | grep -o '[0-9]*$')
    wall=$(grep 'Elapsed (wall clock)' <<<"$out" | awk '{print $NF}')
    echo "scene $scene run $run: first frame $first, process wall $wall, peak memory $((peak / 1024)) MiB"
  done
done
