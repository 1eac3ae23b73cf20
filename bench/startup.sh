#!/usr/bin/env bash
# Desktop start-up: process start to the first presented frame, and peak memory, for the
# menu and the heaviest stage (demolition: the most objects and particle systems), in a real
# window under Xvfb, measured with GNU time and the program's own first-frame line.
# Cold runs start from an empty cache folder (every picture rasterised, every sound
# synthesised); warm runs find what the cold run left there.
#   bench/startup.sh            TB_STARTUP_RUNS runs of each (default 3)
# TB_STARTUP_SUMMARY names a file that gets one line a run: scene cache first_ms peak_mib.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth time
cmake --preset desktop >/dev/null
cmake --build --preset desktop --target tinybuilder >/dev/null
bin=build-desktop/src/backends/sdl/tinybuilder
runs=${TB_STARTUP_RUNS:-3}
summary=${TB_STARTUP_SUMMARY:-/dev/null}
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
for scene in 0 1; do
  for state in cold warm; do
    for run in $(seq "$runs"); do
      if [ "$state" = cold ]; then rm -rf "$cache" && mkdir -p "$cache"; fi
      out=$(XDG_CACHE_HOME="$cache" xvfb-run -a -s '-screen 0 1280x720x24' /usr/bin/time -v \
        "$bin" --scene "$scene" --exit-after-first-frame 2>&1)
      first=$(grep -o 'First frame presented [0-9.]* ms' <<<"$out" | grep -o '[0-9.]*' || echo '?')
      peak=$(grep 'Maximum resident set size' <<<"$out" | grep -o '[0-9]*$')
      renderer=$(grep -o 'Renderer: [a-z0-9_]*' <<<"$out" | head -1 || true)
      echo "scene $scene $state run $run: first frame $first ms, peak memory $((peak / 1024)) MiB, ${renderer:-renderer ?}"
      echo "$scene $state $first $((peak / 1024))" >>"$summary"
    done
  done
done
