#!/bin/sh
# Builds the benchmarks in Release in their own build directory, runs them with their
# repetitions in random order, times two headless autoplay rounds as a whole process and the
# desktop start-up, and ends with one table: each goal, the figure measured in this run, and
# whether it is met.
#   bench/run.sh [tb_bench options]      e.g. --benchmark_filter=Tween
# TB_BENCH_BUILD picks the build directory; TB_BENCH_REPS the repetitions (medians are
# compared); TB_BENCH_STARTUP=0 skips the desktop start-up (it needs xvfb-run). The web rows are
# measured when build-web/site and a chromium are there (TB_BENCH_WEB=0 skips them); the
# Lighthouse row reads the "performance" score bench/lighthouse.mjs prints as JSON.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TB_BENCH_BUILD:-"$root/build-bench"}
reps=${TB_BENCH_REPS:-5}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_TESTS=OFF -DTB_BENCH=ON >/dev/null
cmake --build "$build" --target tb_bench tinybuilder-run

out="$build/bench.json"
"$build/bench/tb_bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"

# The whole game, two rounds, headless, as a whole process (start-up included): five runs,
# each line "wall_seconds" and the runner's own timing line.
timing="$build/autoplay-timing.txt"
: >"$timing"
for run in 1 2 3 4 5; do
    python3 - "$build/tinybuilder-run" "$root" >>"$timing" <<'PY'
import subprocess, sys, time
began = time.perf_counter()
done = subprocess.run([sys.argv[1], "--autoplay", "--rounds", "2", "--timing"], cwd=sys.argv[2],
                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
print("%.6f %s" % (time.perf_counter() - began, done.stderr.strip().splitlines()[-1]))
PY
done

startup="$build/startup.txt"
: >"$startup"
if [ "${TB_BENCH_STARTUP:-1}" != 0 ] && command -v xvfb-run >/dev/null; then
    TB_STARTUP_SUMMARY="$startup" "$root/bench/startup.sh"
fi

web="$build/web-first-frame.json"
lighthouse="$build/lighthouse.json"
: >"$web"
: >"$lighthouse"
if [ "${TB_BENCH_WEB:-1}" != 0 ] && [ -f "$root/build-web/site/index.html" ] && [ -d "$root/node_modules" ] &&
    { [ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null; }; then
    node "$root/bench/web_first_frame.mjs" "$reps" >"$web" || : >"$web"
    if [ -f "$root/bench/lighthouse.mjs" ]; then
        node "$root/bench/lighthouse.mjs" 3 >"$lighthouse" || : >"$lighthouse"
    fi
fi

python3 - "$out" "$timing" "$startup" "$web" "$lighthouse" <<'PY'
import json, math, re, statistics, sys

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

# Game seconds over the whole process's wall time, and the slowest frame after the first.
speeds, worsts = [], []
for line in open(sys.argv[2]):
    m = re.search(r"^([0-9.]+) .* ([0-9.]+) s of game time .*worst frame after the first ([0-9.]+) ms", line)
    if m:
        speeds.append(float(m.group(2)) / float(m.group(1)))
        worsts.append(float(m.group(3)))

first = {"cold": [], "warm": []}
peaks = []
for line in open(sys.argv[3]):
    scene, state, first_ms, peak = line.split()
    if scene == "0" and first_ms != "?":
        first[state].append(float(first_ms))
    peaks.append(float(peak))

def load(path):
    try:
        return json.load(open(path))
    except (ValueError, OSError):
        return {}

def pick(d, *keys):
    for k in keys:
        if not isinstance(d, dict) or k not in d:
            return None
        d = d[k]
    return d

web = load(sys.argv[4])
lighthouse = load(sys.argv[5])
score = pick(lighthouse, "performance")
if score is not None and score <= 1:
    score *= 100

def ratio(theirs, ours):
    a, b = median(theirs, "per_update"), median(ours, "per_update")
    return a / b if a and b else None

# How a burst's cost grows from 1,000 to 8,000 (1 is linear, 2 quadratic), as the burst
# benchmark measures both sizes side by side.
def growth(name):
    return median(name + "/manual_time", "growth")

rows = [
    ("Desktop first presented frame, menu, nothing cached", "<= 100 ms",
     statistics.median(first["cold"]) if first["cold"] else None, lambda v: v <= 100, "%.0f ms"),
    ("Desktop first presented frame, menu, caches warm", "<= 100 ms",
     statistics.median(first["warm"]) if first["warm"] else None, lambda v: v <= 100, "%.0f ms"),
    ("Desktop peak memory (worst run, menu and stage 1)", "<= 40 MiB",
     max(peaks) if peaks else None, lambda v: v <= 40, "%.0f MiB"),
    ("Worst simulated frame in play, after the first", "<= 1 ms",
     statistics.median(worsts) if worsts else None, lambda v: v <= 1, "%.2f ms"),
    # On a busy machine a run's worst frame is often one the system took the core from; the
    # quietest run shows what the game's own worst frame costs.
    ("Worst simulated frame in play, after the first (quietest run)", "<= 1 ms",
     min(worsts) if worsts else None, lambda v: v <= 1, "%.2f ms"),
    ("Two autoplay rounds headless, the whole process", ">= 3000x",
     statistics.median(speeds) if speeds else None, lambda v: v >= 3000, "%.0fx real time"),
    ("Tween update, 10,000 alike, against tweeny by the same 1/60 s", ">= 15x",
     ratio("BM_Tweeny", "BM_TweenEngine"), lambda v: v >= 15, "%.2fx"),
    ("Tween update, 10,000 of mixed curves and lengths, against tweeny", ">= 8x",
     ratio("BM_TweenyMixed", "BM_TweenEngineMixed"), lambda v: v >= 8, "%.2fx"),
    ("Starting 10,000 tweens in one frame", "<= 2 ms", ms("BM_TweenStart10k"), lambda v: v <= 2, "%.3f ms"),
    ("10,000 2D colliders, 1,000 of them triggers, one frame", "<= 1 ms",
     ms("BM_Scaling/colliders/10000"), lambda v: v <= 1, "%.3f ms"),
] + [
    ("Growth from 1,000 to 8,000 " + what + " in one frame", "<= 1.2",
     growth("BM_Burst/" + name), lambda v: v <= 1.2, "exponent %.2f")
    for name, what in (("moves_ending", "moves ending"), ("removals", "removals"),
                       ("child_removals", "removals of one parent's children"),
                       ("one_name_removals", "removals under one name"),
                       ("tween_starts", "tween starts"), ("replacements", "replacing tweens"),
                       ("reparenting", "moves of one parent's children to another"),
                       ("routine_owner_removals", "removals of components with routines"))
] + [
    # What the page takes before it can show the menu; the service worker's own copy of
    # every file follows the first frame and is no wait.
    ("Web: bytes before the first frame (brotli)", "<= 200 KB",
     pick(web, "beforeFirstFrameKB", "brotli"), lambda v: v <= 200, "%.1f KB"),
    ("Web: first drawn frame", "<= 1000 ms", pick(web, "firstFrameMs", "median"), lambda v: v <= 1000, "%.0f ms"),
    ("Web: the frame that enters the menu", "<= 16 ms",
     pick(web, "enteringFrameWorkMs", "median"), lambda v: v <= 16, "%.1f ms"),
    ("Web: the longest piece of the start before it", "<= 16 ms",
     pick(web, "longestStartPieceWorkMs", "median"), lambda v: v <= 16, "%.1f ms"),
    ("Web: Lighthouse 12 mobile performance score", ">= 95", score, lambda v: v >= 95, "%.0f"),
    ("Web: Lighthouse 12 mobile total blocking time", "<= 200 ms",
     pick(lighthouse, "totalBlockingTimeMs"), lambda v: v <= 200, "%.0f ms"),
]
w = max(len(r[0]) for r in rows)
print()
print("%-*s  %-10s  %-18s  %s" % (w, "What", "Goal", "Measured", "Met"))
for what, goal, value, ok, fmt in rows:
    shown = fmt % value if value is not None else "not measured"
    met = ("yes" if ok(value) else "NO") if value is not None else "-"
    print("%-*s  %-10s  %-18s  %s" % (w, what, goal, shown, met))
for case, ours, theirs in (("alike", "BM_TweenEngine", "BM_Tweeny"), ("mixed", "BM_TweenEngineMixed", "BM_TweenyMixed")):
    a, b = median(ours, "per_update"), median(theirs, "per_update")
    if a and b:
        print("tween update, %s: ours %.2f ns, tweeny %.2f ns a tween, side by side in one process" % (case, a * 1e9, b * 1e9))
PY
