#!/usr/bin/env bash
# The desktop window dragged by its corner and then resized in a storm, in a real window under
# Xvfb: the art disk cache must stay under its 64 MiB limit and peak memory under 80 MiB.
# Prints the disk cache's size and the peak resident memory (GNU time), and fails over either.
#   bench/resize_storm.sh [SCENE]      (the menu, 0, unless told)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth xdotool time
cmake --preset desktop >/dev/null
cmake --build --preset desktop --target tinybuilder >/dev/null
bin=${TB_STORM_BIN:-$PWD/build-desktop/src/backends/sdl/tinybuilder}
scene=${1:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${TB_STORM_KEEP:-}" ] && trap - EXIT
cat >"$work/storm.sh" <<STORM
#!/usr/bin/env bash
set -u
/usr/bin/time -v -o "$work/time.txt" "$bin" --scene $scene --size 1280x720 >"$work/out.txt" 2>&1 &
pid=\$!
for _ in \$(seq 100); do
  win=\$(xdotool search --sync --onlyvisible --name 'Tiny Builder' 2>/dev/null | head -1) && [ -n "\$win" ] && break
  sleep 0.1
done
sleep 2
# A corner dragged out and back, a few pixels a step.
for w in \$(seq 640 8 1900) \$(seq 1900 -8 640); do xdotool windowsize "\$win" "\$w" \$((w * 9 / 16)); sleep 0.01; done
# Two storms of sizes all over the place.
for _ in 1 2; do
  for i in \$(seq 200); do xdotool windowsize "\$win" \$((400 + (i * 397) % 1500)) \$((240 + (i * 211) % 820)); sleep 0.01; done
done
sleep 2
kill -TERM \$(pgrep -P \$pid)  # the game under time: SDL makes it a quit
wait \$pid
STORM
chmod +x "$work/storm.sh"
XDG_CACHE_HOME="$work/cache" xvfb-run -a -s '-screen 0 1920x1080x24' "$work/storm.sh" || true
cache_kib=$(du -sk "$work/cache/tinybuilder/art" 2>/dev/null | cut -f1)
peak_kib=$(grep "Maximum resident set size" "$work/time.txt" | grep -o "[0-9]*$" || echo 0)
echo "art disk cache after the storms: $((cache_kib / 1024)) MiB (limit 64), peak memory $((peak_kib / 1024)) MiB (aim: under 80)"
[ "$cache_kib" -le $((64 * 1024)) ] && [ "$peak_kib" -lt $((80 * 1024)) ]
