#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs the whole test suite: the native
# tests with the desktop device (ctest; the window test runs under Xvfb, and the Android app's
# files are checked), the traces of the phones' CPUs against the native ones (aarch64 and
# armhf under qemu-user, scripts/cross-check.sh), the Android library's C++ built with the
# host's compiler (android/native-check.sh), the same tests on
# the sanitizer build (clang, ASan and UBSan, device code included, with the monkey on every
# scene and each fuzz target for a few seconds), and the browser tests of the web build
# (node's test runner in Chromium, and a whole round each in Firefox and in WebKit, the
# latter under an Xvfb of its own). The long runs are bench/monkey.sh and scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake ninja-build pkg-config nlohmann-json3-dev libgtest-dev libgmock-dev \
  libbenchmark-dev libtweeny-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core fonts-comfortaa fontconfig \
  fonttools python3-brotli xvfb xauth xdotool emscripten chromium firefox-esr webkit2gtk-driver librsvg2-bin clang libclang-rt-dev clang-format \
  libxml2-utils groovy default-jdk-headless aapt android-framework-res
# Node.js may come from elsewhere with its own npm; Debian's npm only when there is none.
command -v npm >/dev/null || scripts/deps.sh nodejs npm
# Every C++ file as .clang-format lays it out; the check names the files that differ.
scripts/check-format.sh
cmake --preset desktop
cmake --build --preset desktop
ctest --preset desktop

# One trace on every CPU: the runner cross-built for aarch64 and armhf, played under qemu-user.
scripts/cross-check.sh build-desktop/tinybuilder-run
# The Android build's own C++ (behind __ANDROID__) compiled and linked on this machine.
android/native-check.sh

# The sanitizer build.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

# The web build and its browser tests.
cmake --preset web
cmake --build --preset web
node scripts/check-rooms.mjs build-web  # the web device's includes, which no ctest build compiles
{ [ -d node_modules/playwright-core ] && [ -d node_modules/puppeteer-core ]; } || npm ci --no-audit --no-fund
npm run test:web
