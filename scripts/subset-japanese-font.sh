#!/usr/bin/env bash
# Cuts the Japanese face the game draws its grown-ups' words with down to the characters those
# words use (and printable ASCII), so the game ships a few kilobytes instead of megabytes.
# Run it again whenever a text in src/shell/languages.cpp gains a character.
# Usage: scripts/subset-japanese-font.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fonts-motoya-l-maruberi fonttools
source=/usr/share/fonts/truetype/motoya-l-maruberi/MTLmr3m.ttf
out=content/fonts/japanese-round.ttf
# Every character outside ASCII in the word table, as U+XXXX code points.
codes=$(python3 -c '
import sys
text = open("src/shell/languages.cpp", encoding="utf-8").read()
print(",".join(sorted({"U+%04X" % ord(c) for c in text if ord(c) > 0x7F})))')
pyftsubset "$source" --output-file="$out" --unicodes="U+0020-007E,$codes" \
  --layout-features='*' --no-hinting --desubroutinize --name-IDs='*' --name-languages='*'
echo "$out: $(stat -c %s "$out") bytes"
