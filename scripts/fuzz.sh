#!/usr/bin/env bash
# Runs each fuzz target (fuzz/) for SECONDS, 600 unless told, on seeds from content/ and
# tests/, and prints its figures: runs, crashes (and leaks or memory blow-ups), hangs (over
# 20 s) and slow inputs (over 10 s).
# Needs the asan build (cmake --preset asan && cmake --build --preset asan). What a target
# finds stays in build-asan/fuzz-runs/TARGET/found. Exits 1 when any target found anything.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=${*:-scene prefab collection sound settings scenario prefs pack gate}
build=${TB_FUZZ_BUILD:-build-asan}
work=$build/fuzz-runs

seeds() {  # the files a target starts from
    case $1 in
        scene) ls content/scenes/*.json tests/fixtures/scenes/*.json ;;
        prefab) ls content/prefabs/*.json tests/fixtures/prefabs/*.json ;;
        collection) ls content/collections/*.json tests/fixtures/collections/*.json ;;
        sound) ls content/sounds/*.json tests/fixtures/sounds/*.json ;;
        settings) ls content/settings.json ;;
        scenario) ls tests/scenarios/*.txt ;;
        prefs | pack | gate) ;;  # made below
    esac 2>/dev/null || true
}

status=0
for t in $targets; do
    dir=$work/$t
    rm -rf "$dir/found"
    mkdir -p "$dir/corpus" "$dir/seeds" "$dir/found"
    for f in $(seeds "$t"); do cp "$f" "$dir/seeds/"; done
    if [ "$t" = prefs ]; then
        printf '# tinybuilder preferences\nConsentSet=1\nstage=3\n' >"$dir/seeds/good"
        printf 'stage=2\nbroken\n' >"$dir/seeds/damaged"
        printf 'ConsentSet=1\r\nstage=4\r\n' >"$dir/seeds/crlf"
    elif [ "$t" = pack ]; then
        printf 'tinybuilder-pack 1\n2 settings.json\n6 art/a.svg\n\n{}<svg/>' >"$dir/seeds/small"
    elif [ "$t" = gate ]; then
        # Two stored numbers (the wrong answers in a row, the time of the last), then taps,
        # waits and restarts: a fourth wrong answer just before, and a long-forgiven one.
        printf '\004\000\000\000\000\341\365\005\001\012\013\024\012\377\377\024\012' >"$dir/seeds/resting"
        printf '\001\000\000\000\000\000\000\000\012\012\012\012\003\377\024' >"$dir/seeds/forgiven"
    fi
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" "$build/fuzz/fuzz-$t" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -max_len=32768 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$dir/found/" \
        "$dir/corpus" "$dir/seeds" >"$dir/log" 2>&1 || true
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)
    [ -n "$runs" ] || runs=$(grep -o 'Done [0-9]* runs' "$dir/log" | grep -o '[0-9]*' || true)
    crashes=$(find "$dir/found" -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' | wc -l)
    hangs=$(find "$dir/found" -name 'timeout-*' | wc -l)
    # Slower than 10 s yet under the 20 s hang limit: worth a look (a busy machine, the game's
    # own long tune under the sanitizers), not a failure.
    slow=$(find "$dir/found" -name 'slow-unit-*' | wc -l)
    echo "fuzz $t: ${runs:-0} runs in ${seconds} s, $crashes crashes, $hangs hangs, $slow slow inputs"
    if [ "$crashes" != 0 ] || [ "$hangs" != 0 ] || [ -z "$runs" ]; then
        status=1
        tail -30 "$dir/log"
    fi
done
exit $status
