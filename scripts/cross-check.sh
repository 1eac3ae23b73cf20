#!/usr/bin/env bash
# One trace on every CPU: cross-builds the headless runner for the phones' CPUs (aarch64 and
# armhf) with Debian's cross compilers, plays the two-round autoplay and every scenario
# script under qemu-user, and compares each trace byte for byte with the native runner's.
# Usage: scripts/cross-check.sh [NATIVE_RUNNER]   (default build-desktop/tinybuilder-run)
# TB_CROSS_ARCHES picks the CPUs (default "aarch64 armhf").
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath "${1:-build-desktop/tinybuilder-run}")
arches=${TB_CROSS_ARCHES:-aarch64 armhf}
jobs=${TB_CROSS_JOBS:-$(( $(nproc) > 6 ? 6 : $(nproc) ))}

declare -A triple=([aarch64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf)
declare -A qemu=([aarch64]=qemu-aarch64 [armhf]=qemu-arm)
packages=(qemu-user)
for arch in $arches; do
  [ -n "${triple[$arch]:-}" ] || { echo "cross-check: unknown CPU $arch" >&2; exit 2; }
  packages+=("g++-${triple[$arch]}")
done
scripts/deps.sh "${packages[@]}"

# Each run: a name, the runner's arguments and the script (or "" for autoplay). The scenes
# are the ones each stage's own test plays its script on.
runs=(
  "autoplay|--autoplay --rounds 2|"
  "menu|--scene 0|menu.txt"
  "menu-offline|--scene 0 --offline|menu-offline.txt"
  "demolition|--scene 1|demolition.txt"
  "assembly|--scene 2|assembly.txt"
  "frames|--scene 3|frames.txt"
  "trees|--scene 4|trees.txt"
  "painting|--scene 5|painting.txt"
  "roofing|--scene 6|roofing.txt"
  "windows|--scene 7|windows.txt"
  "windows-replay|--scene 7|windows-replay.txt"
  "digging|--scene 8|digging.txt"
  "wood|--scene 9|wood.txt"
)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# play RUNNER_COMMAND OUTPUT_FOLDER: every run, several at a time, one trace file each.
play() {
  local command=$1 folder=$2
  mkdir -p "$folder"
  for run in "${runs[@]}"; do echo "$run"; done | xargs -P "$jobs" -I{} bash -c '
    IFS="|" read -r name args script <<< "$1"
    # shellcheck disable=SC2086
    $2 $args --trace-messages --trace-effects ${script:+tests/scenarios/$script} > "$3/$name.trace" 2> "$3/$name.err"
    echo $? > "$3/$name.code"' _ {} "$command" "$folder"
}

play "$native" "$out/native"
failed=0
for arch in $arches; do
  build="build-cross-$arch"
  started=$(date +%s)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch" -DCMAKE_CXX_COMPILER="${triple[$arch]}-g++" \
    -DCMAKE_EXE_LINKER_FLAGS=-static -DTB_SDL=OFF -DTB_TESTS=OFF -DTB_BENCH=OFF > "$out/$arch-configure.log" ||
    { cat "$out/$arch-configure.log"; exit 1; }
  cmake --build "$build" --target tinybuilder-run -j "$jobs" > "$out/$arch-build.log" ||
    { tail -50 "$out/$arch-build.log"; exit 1; }
  play "${qemu[$arch]} $build/tinybuilder-run" "$out/$arch"
  same=0
  for run in "${runs[@]}"; do
    name=${run%%|*}
    if [ "$(cat "$out/native/$name.code")" = 0 ] && cmp -s "$out/native/$name.trace" "$out/$arch/$name.trace" &&
       cmp -s "$out/native/$name.code" "$out/$arch/$name.code"; then
      same=$((same + 1))
    else
      failed=1
      echo "cross-check: $arch differs from the native trace in $name (exit $(cat "$out/$arch/$name.code"), native $(cat "$out/native/$name.code"))"
      cmp "$out/native/$name.trace" "$out/$arch/$name.trace" | head -1 || true
      diff <(head -c 2000000 "$out/native/$name.trace") <(head -c 2000000 "$out/$arch/$name.trace") | head -6 || true
      head -5 "$out/$arch/$name.err"
    fi
  done
  echo "cross-check: $arch: $same of ${#runs[@]} traces identical to the native ones ($(( $(date +%s) - started )) s)"
done
exit $failed
