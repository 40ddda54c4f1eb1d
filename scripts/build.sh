#!/usr/bin/env bash
# Configures and builds the instrument.
#   scripts/build.sh [build-folder] [--plugins] [extra cmake arguments...]
#     --plugins   only what the run command needs: the plug-ins (VST3, LV2, standalone) and the
#                 renderer; without it, also the tests, the benchmarks and the tools
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
targets=()
if [ "${1:-}" = "--plugins" ]; then
    shift
    set -- -DPULSKAR_BUILD_TESTS=OFF -DPULSKAR_BUILD_BENCH=OFF "$@"
    targets=(--target PULSKAR16_All pulskar_render pulskar_render_man_gz)
else
    set -- -DPULSKAR_BUILD_TESTS=ON -DPULSKAR_BUILD_BENCH=ON "$@"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
