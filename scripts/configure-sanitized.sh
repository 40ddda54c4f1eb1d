#!/usr/bin/env bash
# Configures a sanitizer build folder with clang, the one configuration scripts/sanitize.sh and
# scripts/fuzz.sh share (so an address build serves both the test suite and the fuzzer).
#   scripts/configure-sanitized.sh thread|address <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
kind="$1"
build="$2"

args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      -DPULSKAR_SANITIZE="$kind" -DPULSKAR_BUILD_TESTS=ON -DPULSKAR_BUILD_BENCH=OFF)
if [ "$kind" = address ]; then
    args+=(-DPULSKAR_FUZZ=ON)
else
    args+=(-DPULSKAR_FUZZ=OFF)
fi
cmake -S . -B "$build" "${args[@]}"
