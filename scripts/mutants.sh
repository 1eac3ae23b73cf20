#!/usr/bin/env bash
# Hand-made mutants, each a one-line edit of the game: applied one at a time to a copy of the
# last commit (build-mutants/tree), built, and the desktop tests run without the two pinned
# whole-game hashes, which catch any change at all and so say nothing of behaviour. A mutant
# that every remaining test survives is a behaviour no test states.
#
#   scripts/mutants.sh              every mutant below
#   scripts/mutants.sh gate timer   those whose name holds one of the words
#
# Prints one line per mutant: killed (and the first test that failed) or SURVIVED. Not part
# of scripts/test.sh: the first build of the copy takes minutes, each mutant about one more.
# Only the copy is ever edited; the checkout is left as it is.
set -euo pipefail

# name | file | sed -z edit, of the first match in the file (a mutant must change its file, or
# the run stops and says so)
read -r -d '' MUTANTS <<'EOF' || true
sound-soft-level-full | src/shell/grown_ups.cpp | s#kSoftEffects = 0.35f#kSoftEffects = 1.0f#
sound-soft-level-silent | src/shell/grown_ups.cpp | s#kSoftEffects = 0.35f#kSoftEffects = 0.0f#
sound-night-fade-quick | src/shell/grown_ups.cpp | s#resting_ ? kNightFade : kChangeFade#kChangeFade#
timer-last-stage-uncounted | src/shell/grown_ups.cpp | s#sceneIndex <= 9#sceneIndex <= 8#
timer-half-the-minutes | src/shell/grown_ups.cpp | s#minutes \* 60.0#minutes * 30.0#
timer-thirty-not-kept | src/shell/grown_ups.cpp | s# || v == 30)#)#
gate-cap-one-minute | src/shell/parental_gate.h | s#kLongestPause = 240#kLongestPause = 60#
gate-cap-dropped | src/shell/parental_gate.cpp | s#std::min(ParentalGate::kLongestPause,#std::min(1e9,#
gate-pass-forgives-nothing | src/shell/parental_gate.cpp | s#penalty(world()).wrongInARow = 0;##
gate-clock-set-back-counts | src/shell/parental_gate.cpp | s#std::max(0.0, w.device().wallClock()#(w.device().wallClock()#
gate-forgive-after-ten | src/shell/parental_gate.cpp | s#> kForgiveAfter#> 2 * kForgiveAfter#
gate-taps-while-resting | src/shell/parental_gate.cpp | s#entered >= kLength || resting() ||#entered >= kLength ||#
gate-back-hold-never-let-go | src/shell/parental_gate.cpp | s#if (!world.input().backHeld()) p.backHeldByGate = false;##
gate-second-gate | src/shell/parental_gate.cpp | s#if (ParentalGate::isOpen(w)) return;##
corner-sound-a-frame-late | src/shell/grown_ups_corner.cpp | s#GrownUps::install(world());  // the sound#// the sound#
menu-back-opens-exit-under-corner | src/shell/main_menu.cpp | s#if (held && GrownUpsCorner::isOpen(world())) backTaken_ = true;##
rate-ignores-settings-url | src/shell/rate.cpp | s#url = u->get<std::string>();#(void)u;#
rest-opens-twice | src/shell/resting_scene.cpp | s#if (isOpen(world)) return true;##
rest-play-on-keeps-night | src/shell/resting_scene.cpp | s#GrownUps::of(world()).setResting(world(), false);##
stage-next-no-sound | src/stages/stage.cpp | s#cues().play("next");##
stage-arrow-no-pop | src/stages/stage.cpp | s#cues().play("arrow-pop");##
stage-retire-leaves-tilt | src/stages/stage.cpp | s#button.setLocalEulerAngles({0, 0, 0});##
stage-easy-tie-taken | src/stages/stage.cpp | s#<= ownDistance#< ownDistance#
stage-easy-always-on | src/stages/stage.cpp | s#if (!GrownUpSettings::of(world).easyPlacement) return false;##
demolition-dust-restarted | src/stages/house_destroy.cpp | s#p && !p->isPlaying()#p#
demolition-house-stays | src/stages/house_destroy.cpp | s#hide(find("House"));##
digging-engine-left-on | src/stages/dig_filling.cpp | s#stopSound(find("truckreverse"));\n        offer(find("Btn3"));#offer(find("Btn3"));#
digging-roller-fade-quick | src/stages/dig_filling.cpp | s#a + 0.008f#a + 0.08f#
digging-mud-no-delay | src/stages/dig_filling.cpp | s#.time = 3, .delay = 0.2f#.time = 3, .delay = 0#
trees-saw-buzzes-on | src/stages/tree_cutting.cpp | s#stopSound(cutter);##
trees-flag-kept | src/stages/tree_cutting.cpp | s#GameManager::Instance().\*c.flag = false;##
wood-no-burst-between-logs | src/stages/wood_piece.cpp | s#taskDone();\n        Object& log#Object\& log#
wood-live-while-swinging | src/stages/wood_piece.cpp | s#setButtonEnabled(man, false);##
frames-armed-kept | src/stages/fram_cutting.cpp | s#armed = false;##
frames-stale-flags | src/stages/fram_cutting.cpp | s#gm.Cutter1 = gm.Cutter2 = gm.Cutter3 = gm.Cutter4 = gm.Cutter5 = false;##
painting-brush-every-move | src/stages/paint.cpp | s#< kStrokeSeconds#> kStrokeSeconds#
painting-fades-double | src/stages/paint.cpp | s#kFadePerMove = 0.005f#kFadePerMove = 0.01f#
assembly-second-group-at-four | src/stages/house_making.cpp | s#placed == 3 && partFirst#placed == 4 \&\& partFirst#
ending-every-frame | src/stages/final.cpp | s#allWindows = false;##
ending-waits-long-for-ad | src/stages/celebration.cpp | s#askedAt < 3#askedAt < 30#
scheduler-zero-wait-same-frame | src/base/routine.h | s#(thisFrame ? 0 : 1)#0#
pack-empty-path | src/content/content_files.cpp | s# || space + 1 >= entry.size()##
pack-leading-space | src/content/content_files.cpp | s#space == std::string::npos || space == 0 ||#space == std::string::npos ||#
EOF

root=$(git rev-parse --show-toplevel)
work="$root/build-mutants"
head="$work/head" tree="$work/tree" build="$work/tree/build-desktop"
pinned='^WholeGame\.(TwoRoundsRepeatExactlyAndMatchThePinnedTrace|WithHintsOffTheTraceIsTheStepsTraceAndTheNewEffectsOnly)$'
jobs=${JOBS:-4}

# The copy follows the last commit; files left as they were keep their times, so only what
# changed is built again.
rm -rf "$head"
mkdir -p "$head" "$tree"
git -C "$root" archive HEAD | tar -x -C "$head"
(cd "$head" && find . -type f) | while read -r f; do
    if ! cmp -s "$head/$f" "$tree/$f"; then
        mkdir -p "$(dirname "$tree/$f")"
        cp "$head/$f" "$tree/$f"
    fi
done

build() { cmake --build "$build" -j "$jobs" --target tb_tests tb_sdl_tests >"$work/build.log" 2>&1; }
[ -f "$build/build.ninja" ] || (cd "$tree" && cmake --preset desktop >"$work/configure.log")
build || { echo "the unmutated copy does not build: $work/build.log" >&2; exit 1; }

current=""
restore() { [ -z "$current" ] || cp "$head/$current" "$tree/$current"; }
trap restore EXIT

killed=0 survived=0
while read -r line; do
    [ -n "$line" ] || continue
    name=${line%% | *} rest=${line#* | }
    file=${rest%% | *} edit=${rest#* | }
    if [ $# -gt 0 ]; then
        wanted=0
        for w in "$@"; do [[ $name == *"$w"* ]] && wanted=1; done
        [ $wanted = 1 ] || continue
    fi
    current=$file
    sed -i -z -e "$edit" "$tree/$file"
    if cmp -s "$head/$file" "$tree/$file"; then
        echo "$name: the edit changes nothing in $file; fix the list" >&2
        exit 1
    fi
    if ! build; then
        verdict="killed (does not build)"
    elif ctest --test-dir "$build" -j "$jobs" -E "$pinned" --stop-on-failure --timeout 300 >"$work/ctest.log" 2>&1; then
        verdict="SURVIVED"
    else
        verdict="killed by $(sed -n 's/^[0-9]*://p' "$build/Testing/Temporary/LastTestsFailed.log" | head -1)"
    fi
    restore
    current=""
    [ "$verdict" = SURVIVED ] && survived=$((survived + 1)) || killed=$((killed + 1))
    printf '%-36s %s\n' "$name" "$verdict"
done <<<"$MUTANTS"
echo "$killed killed, $survived survived"
build || true
