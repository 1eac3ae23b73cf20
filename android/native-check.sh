#!/usr/bin/env bash
# The Android side of the C++ built on this machine, as far as it can be without the NDK: the
# repository configured as the app's Gradle build configures it (ANDROID on, SDL, SDL_image
# and SDL_ttf as folders beside each other), with the host's compiler and __ANDROID__
# defined, the host's SDL libraries standing in for SDL's source folders and the JDK's jni.h
# for the NDK's. Every line behind __ANDROID__ compiles, libmain.so links, and it exports what
# SDL's activity calls: SDL_main and the audio-focus call.
# Usage: android/native-check.sh [BUILD_DIR]   (default build-android-native)
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$repository/build-android-native}")
java_home=${JAVA_HOME:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}
[ -f "$java_home/include/jni.h" ] || { echo "native-check.sh: no jni.h under $java_home (install a JDK)" >&2; exit 1; }

# Each stand-in names the host's library as the target SDL's own build exports.
standins="$build/standins"
for entry in "SDL sdl2 SDL2::SDL2" "SDL_image SDL2_image SDL2_image::SDL2_image" "SDL_ttf SDL2_ttf SDL2_ttf::SDL2_ttf"; do
  read -r folder module target <<<"$entry"
  mkdir -p "$standins/$folder"
  cat > "$standins/$folder/CMakeLists.txt" <<CMAKE
find_package(PkgConfig REQUIRED)
pkg_check_modules(STANDIN_$folder REQUIRED IMPORTED_TARGET GLOBAL $module)
add_library($target ALIAS PkgConfig::STANDIN_$folder)
CMAKE
done

cmake -S "$repository" -B "$build" -G Ninja -DANDROID=ON -DTB_SDL=ON -DTB_TESTS=OFF -DTB_BENCH=OFF \
  -DTB_ANDROID_JNI="$standins" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  "-DCMAKE_CXX_FLAGS=-D__ANDROID__ -I$java_home/include -I$java_home/include/linux" >/dev/null
cmake --build "$build" --target main -j "${TB_JOBS:-$(nproc)}" >"$build/build.log" || { tail -40 "$build/build.log"; exit 1; }
library="$build/src/backends/sdl/libmain.so"
exports=$(nm -D --defined-only "$library")
for symbol in SDL_main Java_com_tinybuilder_game_TinyBuilderActivity_nativeAudioFocus; do
  grep -qw "$symbol" <<<"$exports" || { echo "native-check.sh: libmain.so does not export $symbol" >&2; exit 1; }
done
echo "native-check.sh: libmain.so links and exports SDL_main and the audio-focus call"
