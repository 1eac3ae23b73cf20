#!/usr/bin/env bash
# The long monkey run: EVENTS random events (a million unless told) spread over every scene,
# on the sanitizer build, each scene at its own seed and frame rate, JOBS at a time. Prints
# one line per run and the totals: events, frames, restarts, errors, stuck stages, crashes.
# A failing run's events are kept as a replayable script in build-asan/monkey-runs.
#   bench/monkey.sh [EVENTS] [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
events=${1:-1000000}
jobs=${2:-4}
build=${TB_MONKEY_BUILD:-"$root/build-asan"}
out="$build/monkey-runs"
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.err
per=$(( (events + 9) / 10 ))
fps=(60 24 144 30 13 60 90 50 20 75)
start=$(date +%s)
for scene in 0 1 2 3 4 5 6 7 8 9; do
    echo "$scene ${fps[$scene]}"
done | xargs -P "$jobs" -L 1 sh -c '
    cd "$0" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" "$1/tinybuilder-run" --content "$2/content" \
        --monkey "$3" --seed $((1000 + $4)) --scene "$4" --fps "$5" \
        --monkey-script "$0/monkey-scene$4.txt" >"$0/scene$4.json" 2>"$0/scene$4.err"; echo $? >"$0/scene$4.rc"
' "$out" "$build" "$root" "$per"
python3 - "$out" "$(( $(date +%s) - start ))" <<'PY'
import json, os, sys
out, seconds = sys.argv[1], int(sys.argv[2])
total = {"events": 0, "frames": 0, "restarts": 0, "errors": 0, "stuck": 0, "crashes": 0, "failed": 0}
for scene in range(10):
    rc = int(open(f"{out}/scene{scene}.rc").read().strip() or 1)
    text = open(f"{out}/scene{scene}.json").read().strip()
    err = open(f"{out}/scene{scene}.err").read().strip()
    if rc == 0 and text:
        r = json.loads(text.splitlines()[-1])
        for k in ("events", "frames", "restarts", "errors", "stuck"):
            total[k] += r[k]
        print(f"scene {scene}: {r['events']} events, {r['frames']} frames at {r['fps']} fps, "
              f"{r['restarts']} restarts, left scene {r['left']} for {r['reached']}")
    else:
        total["failed"] += 1
        total["stuck"] += "stuck" in err or "did not leave" in err
        total["errors"] += "an error line" in err
        total["crashes"] += rc > 1 or "Sanitizer" in err
        print(f"scene {scene}: FAILED (exit {rc}): {err[-600:]}")
print("monkey: {events} events, {frames} frames, {restarts} restarts, {errors} errors, {stuck} stuck, "
      "{crashes} crashes, {failed} failed runs".format(**total) + f" in {seconds} s")
sys.exit(1 if total["failed"] else 0)
PY
