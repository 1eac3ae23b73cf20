#!/usr/bin/env bash
# What the app carries besides its code, written fresh from the repository before every build
# (app/build.gradle runs this): the game's pack and the font as assets, and the launcher icon
# from the game's own art at every screen density.
# Usage: android/assets.sh OUT   (writes OUT/assets and OUT/res)
# TB_PACKER names a tinybuilder-pack to use; otherwise one is built in build-android-host.
# TB_FONT names the font; otherwise DejaVu Sans as fontconfig or Debian has it.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: android/assets.sh OUT" >&2; exit 2; }
out=$1
repository=$(cd "$(dirname "$0")/.." && pwd)

packer=${TB_PACKER:-}
if [ -z "$packer" ]; then
  host="$repository/build-android-host"
  cmake -S "$repository" -B "$host" -DCMAKE_BUILD_TYPE=Release -DTB_SDL=OFF -DTB_TESTS=OFF -DTB_BENCH=OFF >/dev/null
  cmake --build "$host" --target tinybuilder-pack >/dev/null
  packer="$host/tinybuilder-pack"
fi

font=${TB_FONT:-}
if [ -z "$font" ] && command -v fc-match >/dev/null; then font=$(fc-match -f '%{file}' 'DejaVu Sans' || true); fi
[ -n "$font" ] && [ -f "$font" ] || font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || { echo "assets.sh: no DejaVu Sans font (install fonts-dejavu-core or set TB_FONT)" >&2; exit 1; }

# Written beside and moved in place, so a build stopped half way never leaves half a pack.
rm -rf "$out.new"
mkdir -p "$out.new/assets"
"$packer" "$repository/content" "$out.new/assets/tinybuilder.pack"
cp "$font" "$out.new/assets/DejaVuSans.ttf"

# The launcher icon is the truck of the game's mud button, as the web app's icon is.
icon="$repository/content/art/btn-mud.svg"
for density in mdpi:48 hdpi:72 xhdpi:96 xxhdpi:144 xxxhdpi:192; do
  folder="$out.new/res/mipmap-${density%%:*}"
  size=${density##*:}
  mkdir -p "$folder"
  rsvg-convert -w "$size" -h "$size" "$icon" -o "$folder/ic_launcher.png"
done

rm -rf "$out"
mv "$out.new" "$out"
