#!/usr/bin/env bash
# Installs the dependencies, builds Skerrow Notes in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKERROW_BUILD_TESTS=OFF -DSKERROW_BUILD_BENCH=OFF
cmake --build build/release --target skerrownotes
exec build/release/host/skerrownotes "$@"
