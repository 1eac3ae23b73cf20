#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake ninja-build pkg-config nlohmann-json3-dev libgtest-dev libgmock-dev \
  libbenchmark-dev libtweeny-dev
cmake --preset default
cmake --build --preset default
ctest --preset default
