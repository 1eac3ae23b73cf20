#!/bin/sh
# Builds the benchmarks in Release in their own build directory, runs them, and ends with
# one line: how many times faster our tween update is than tweeny's on the same work.
#   bench/run.sh [tb_bench options]      e.g. --benchmark_filter=Tween
# TB_BENCH_BUILD picks the build directory; TB_BENCH_REPS the repetitions (medians are compared).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TB_BENCH_BUILD:-"$root/build-bench"}
reps=${TB_BENCH_REPS:-5}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTB_TESTS=OFF -DTB_BENCH=ON >/dev/null
cmake --build "$build" --target tb_bench

out="$build/bench.json"
"$build/bench/tb_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json "$@"

python3 - "$out" <<'PY'
import json, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]

def per_update(name):
    # The median when repeated, else the single run.
    for wanted in ("median", None):
        for b in runs:
            if b.get("run_name") == name and b.get("aggregate_name") == wanted and "per_update" in b:
                return b["per_update"]
    return None

ours, theirs = per_update("BM_TweenEngine"), per_update("BM_Tweeny")
if ours is None or theirs is None:
    print("tween ratio: not measured (both BM_TweenEngine and BM_Tweeny must run)")
else:
    print("tween update: ours %.2f ns, tweeny %.2f ns, tweeny/ours = %.2fx" % (ours * 1e9, theirs * 1e9, theirs / ours))
PY
