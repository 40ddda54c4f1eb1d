#!/usr/bin/env bash
# arm64 builds and computes what x86-64 computes:
#   - every source of the engine (voice, oscillators, filter, modulation, sequencer) compiles for
#     arm64, where the SIMD code takes its NEON and plain paths;
#   - the oscillator section built for arm64 (NEON, with its fused multiply-adds) and run under
#     qemu gives the same bits as the x86-64 section for processors with AVX2 and FMA, and the plain
#     x86-64 section (two roundings) does not, which shows the comparison can tell them apart.
# Exits 77 (skipped) without the cross compiler, qemu or a processor with FMA.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null || { echo "no arm64 tools"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags=(-std=gnu++17 -O2 -ffp-contract=off -DNDEBUG=1 -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
       -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_audio_basics=1
       -DJUCE_MODULE_AVAILABLE_juce_audio_formats=1 -DJUCE_MODULE_AVAILABLE_juce_dsp=1
       -DJUCE_MODULE_AVAILABLE_juce_audio_processors=1 -DJUCE_MODULE_AVAILABLE_juce_events=1
       -DJUCE_MODULE_AVAILABLE_juce_data_structures=1 -DJUCE_MODULE_AVAILABLE_juce_graphics=1
       -DJUCE_MODULE_AVAILABLE_juce_gui_basics=1 -DJUCE_MODULE_AVAILABLE_juce_gui_extra=1
       -I"$root/plugin" -I/usr/share/juce/modules -I/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK)

# The build defines JUCE_USE_SIMD for arm64 (see CMakeLists.txt); so does this check.
arm_flags=(-DJUCE_USE_SIMD=1)
for source in "$root"/plugin/{dsp,modulation,engine,sequencer}/*.cpp; do
    aarch64-linux-gnu-g++ "${flags[@]}" "${arm_flags[@]}" -fsyntax-only "$source"
done
echo "the engine's sources compile for arm64"
sources=("$root/plugin/dsp/Oscillators.cpp" "$root/plugin/dsp/TriangleTable.cpp" "$root/tests/arm64/oscillator_fingerprint.cpp" "$root/tests/arm64/simd_constants.cpp")

aarch64-linux-gnu-g++ "${flags[@]}" "${arm_flags[@]}" -static "${sources[@]}" "$root/plugin/dsp/OscillatorsAvx.cpp" -o "$work/arm64"
objects=()
for source in "${sources[@]}"; do
    objects+=("$work/$(basename "$source").o")
    g++ "${flags[@]}" -c "$source" -o "${objects[-1]}"
done
g++ "${flags[@]}" -mavx2 -mfma -c "$root/plugin/dsp/OscillatorsAvx.cpp" -o "$work/avx.o"
g++ "${objects[@]}" "$work/avx.o" -o "$work/x86"

x86="$("$work/x86")" || { status=$?; echo "$x86"; exit "$status"; }
plain="$("$work/x86" --plain)"
arm="$(qemu-aarch64 "$work/arm64")"
echo "arm64 $arm, x86-64 fused $x86, x86-64 plain $plain"
[ "$arm" = "$x86" ] || { echo "arm64 and the fused x86-64 section differ"; exit 1; }
[ "$plain" != "$x86" ] || { echo "the plain section gives the fused bits: the comparison tells nothing"; exit 1; }
echo "arm64 computes what x86-64 with FMA computes"
