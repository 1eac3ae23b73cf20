#!/bin/sh
# Builds the benchmarks in Release in their own build directory, runs them with their
# repetitions in random order, times the headless autoplay and the desktop start-up, and ends
# with one table: each goal, the figure measured in this run, and whether it is met.
#   bench/run.sh [tb_bench options]      e.g. --benchmark_filter=Tween
# TB_BENCH_BUILD picks the build directory; TB_BENCH_REPS the repetitions (medians are
# compared); TB_BENCH_STARTUP=0 skips the desktop start-up (it needs xvfb-run). The web
# rows (first frame, bytes, Lighthouse) are measured when build-web/site and a chromium are
# there (TB_BENCH_WEB=0 skips them).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TB_BENCH_BUILD:-"$root/build-bench"}
reps=${TB_BENCH_REPS:-5}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_TESTS=OFF -DTB_BENCH=ON >/dev/null
cmake --build "$build" --target tb_bench tinybuilder-run

out="$build/bench.json"
"$build/bench/tb_bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"

# The whole game, two rounds, headless: how fast, and its slowest frame after the first.
timing="$build/autoplay-timing.txt"
: >"$timing"
for run in 1 2 3 4 5; do
    (cd "$root" && "$build/tinybuilder-run" --autoplay --rounds 2 --timing 2>>"$timing" >/dev/null)
done

startup="$build/startup.txt"
: >"$startup"
if [ "${TB_BENCH_STARTUP:-1}" != 0 ] && command -v xvfb-run >/dev/null; then
    TB_STARTUP_SUMMARY="$startup" "$root/bench/startup.sh"
fi

web="$build/web-first-frame.json"
: >"$web"
if [ "${TB_BENCH_WEB:-1}" != 0 ] && [ -f "$root/build-web/site/index.html" ] && [ -d "$root/node_modules" ] &&
    { [ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null; }; then
    node "$root/bench/web_first_frame.mjs" "$reps" >"$web" || : >"$web"
fi
lighthouse="$build/web-lighthouse.json"
: >"$lighthouse"
if [ -s "$web" ]; then
    node "$root/bench/web_lighthouse.mjs" 3 >"$lighthouse" || : >"$lighthouse"
fi

python3 - "$out" "$timing" "$startup" "$web" "$lighthouse" <<'PY'
import json, re, statistics, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]

def median(name, field):
    # The median when repeated, else the single run.
    for wanted in ("median", None):
        for b in runs:
            if b.get("run_name") == name and b.get("aggregate_name") == wanted and field in b:
                return b[field]
    return None

def ms(name):
    t = median(name, "real_time")
    if t is None:
        return None
    unit = next(b["time_unit"] for b in runs if b.get("run_name") == name)
    return t * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[unit]

speeds, worsts = [], []
for line in open(sys.argv[2]):
    m = re.search(r"\((\d+)x real time\); worst frame after the first ([0-9.]+) ms", line)
    if m:
        speeds.append(float(m.group(1)))
        worsts.append(float(m.group(2)))

first = {"cold": [], "warm": []}
peaks = []
for line in open(sys.argv[3]):
    scene, state, first_ms, peak = line.split()
    if scene == "0" and first_ms != "?":
        first[state].append(float(first_ms))
    peaks.append(float(peak))

web = webStart = webBytes = None
try:
    measured = json.load(open(sys.argv[4]))
    web = measured["enteringFrameWorkMs"]["median"]
    webStart = measured["longestStartPieceWorkMs"]["median"]
    webBytes = measured["beforeFirstFrameKB"]["brotli"]
except (ValueError, KeyError, OSError):
    pass
score = blocking = None
try:
    audited = json.load(open(sys.argv[5]))
    score, blocking = audited["performanceScore"], audited["totalBlockingTimeMs"]
except (ValueError, KeyError, OSError):
    pass

ours, theirs = median("BM_TweenEngine", "per_update"), median("BM_Tweeny", "per_update")
rows = [
    ("Desktop first presented frame, menu, cold cache", "<= 150 ms",
     statistics.median(first["cold"]) if first["cold"] else None, lambda v: v <= 150, "%.0f ms"),
    ("Desktop first presented frame, menu, warm cache", "<= 150 ms",
     statistics.median(first["warm"]) if first["warm"] else None, lambda v: v <= 150, "%.0f ms"),
    ("Desktop peak memory (worst run, menu and stage 1)", "<= 60 MiB",
     max(peaks) if peaks else None, lambda v: v <= 60, "%.0f MiB"),
    ("Worst simulated frame in play, after the first", "<= 2 ms",
     statistics.median(worsts) if worsts else None, lambda v: v <= 2, "%.2f ms"),
    ("Whole game headless, two autoplay rounds", ">= 3000x",
     statistics.median(speeds) if speeds else None, lambda v: v >= 3000, "%.0fx real time"),
    ("Tween update, 10,000 tweens, against tweeny by the same 1/60 s", ">= 8x",
     theirs / ours if ours and theirs else None, lambda v: v >= 8, "%.2fx"),
    ("Starting 10,000 tweens in one frame", "<= 2 ms", ms("BM_TweenStart10k"), lambda v: v <= 2, "%.3f ms"),
    ("10,000 2D colliders, 1,000 of them triggers, one frame", "<= 2 ms",
     ms("BM_Scaling/colliders/10000"), lambda v: v <= 2, "%.3f ms"),
    ("Web: the frame that enters the menu", "<= 16 ms", web, lambda v: v <= 16, "%.1f ms"),
    ("Web: the longest piece of the start before it", "<= 16 ms", webStart, lambda v: v <= 16, "%.1f ms"),
    ("Web: bytes before the first frame, brotli", "<= 200 KB", webBytes, lambda v: v <= 200, "%.1f KB"),
    ("Web: Lighthouse 12 mobile performance score", ">= 95", score, lambda v: v >= 95, "%.0f"),
    ("Web: Lighthouse 12 mobile total blocking time", "<= 200 ms", blocking, lambda v: v <= 200, "%.0f ms"),
]
w = max(len(r[0]) for r in rows)
print()
print("%-*s  %-10s  %-18s  %s" % (w, "What", "Goal", "Measured", "Met"))
for what, goal, value, ok, fmt in rows:
    shown = fmt % value if value is not None else "not measured"
    met = ("yes" if ok(value) else "NO") if value is not None else "-"
    print("%-*s  %-10s  %-18s  %s" % (w, what, goal, shown, met))
if ours and theirs:
    print("\ntween update: ours %.2f ns, tweeny %.2f ns a tween, side by side in one process" % (ours * 1e9, theirs * 1e9))
PY
