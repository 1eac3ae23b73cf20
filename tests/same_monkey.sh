#!/usr/bin/env bash
# The same monkey seed must play the same events under both compilers the test command builds
# with (the desktop build's gcc, the sanitizer build's clang), so that a seed found on one build
# replays on the other. For a few seeds and scenes, this build's runner and its twin's print
# their summary lines, the hash of every event played included; the lines must be equal.
#   same_monkey.sh RUNNER TWIN_RUNNER CONTENT_DIR
set -u
runner=$1 twin=$2 content=$3
if [ ! -x "$twin" ]; then
  echo "no twin build at $twin (build the other preset first): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
for case in "1 0" "2 4" "3 7" "4 9"; do
  set -- $case
  args=(--content "$content" --monkey 1500 --seed "$1" --scene "$2")
  mine=$("$runner" "${args[@]}" | grep '"type":"monkey"')
  theirs=$("$twin" "${args[@]}" | grep '"type":"monkey"')
  if [ -z "$mine" ] || [ "$mine" != "$theirs" ]; then
    echo "seed $1, scene $2: the builds played differently"
    echo "  this build: ${mine:-no monkey line}"
    echo "  its twin:   ${theirs:-no monkey line}"
    status=1
  else
    echo "seed $1, scene $2: $mine"
  fi
done
exit $status
