#!/bin/bash
# Loudness of every sound recipe: RMS and peak in dBFS, rendered by the runner and measured
# with sox. Loops (engines, the saw, the fuse, the music) must sit at least 3 dB RMS under the
# quietest reward, so the answer to a child's success is always heard over the machines.
# usage: bench/loudness.sh [RUNNER] [CONTENT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runner=${1:-$here/build-desktop/tinybuilder-run}
content=${2:-$here/content}
rewards="success fanfare place window-place roof-tile wood-pop blast"
command -v sox >/dev/null || { echo "loudness.sh: needs sox (apt-get install sox)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-16s %-7s %9s %9s\n' sound kind "RMS dB" "peak dB"
loudest_loop=-200 loudest_name="" quietest_reward=0 quietest_name=""
for recipe in "$content"/sounds/*.json; do
    name=$(basename "$recipe" .json)
    "$runner" --render-sound "$name" "$tmp/$name.wav" --content "$content"
    read -r rms peak < <(sox "$tmp/$name.wav" -n stats 2>&1 |
        awk '/^RMS lev dB/ {r=$4} /^Pk lev dB/ {p=$4} END {print r, p}')
    kind=one-shot
    grep -q '"loop": *true' "$recipe" && kind=loop
    [[ " $rewards " == *" $name "* ]] && kind=reward
    printf '%-16s %-7s %9s %9s\n' "$name" "$kind" "$rms" "$peak"
    if [[ $kind == loop ]] && awk "BEGIN {exit !($rms > $loudest_loop)}"; then loudest_loop=$rms loudest_name=$name; fi
    if [[ $kind == reward ]] && awk "BEGIN {exit !($rms < $quietest_reward)}"; then quietest_reward=$rms quietest_name=$name; fi
done
margin=$(awk "BEGIN {printf \"%.1f\", $quietest_reward - $loudest_loop}")
echo "loudest loop: $loudest_name $loudest_loop dB; quietest reward: $quietest_name $quietest_reward dB; margin $margin dB"
awk "BEGIN {exit !($margin >= 3)}" || { echo "loudness.sh: loops must sit at least 3 dB under the rewards" >&2; exit 1; }
