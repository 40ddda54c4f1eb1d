#!/usr/bin/env bash
# Builds everything and runs every test:
#   - the unit, processor, editor and host-level tests (ctest, under a virtual X display since
#     some of them open windows), including the built VST3 in JUCE's VST3 hosting and the LV2
#     bundle in a lilv host;
#   - the standalone app driven as a musician would, under Xvfb;
#   - after each ctest run, scripts/check-skips.py: a skip this system is not known to make
#     (tests/expected-skips.txt) fails the run;
#   - the suite again under AddressSanitizer with UndefinedBehaviorSanitizer, and a bounded
#     fuzz run of the host-state and preset readers from the same build;
#   - the suite again under ThreadSanitizer.
#   The sanitizer runs leave out the long tests tests/sanitizers/left-out.txt names, with its reasons.
# `scripts/test.sh --quick` stops after the standalone walkthrough (no sanitizer builds).
# With PULSKAR_DEADLINE set (seconds since the epoch, as CI does), each sanitizer run runs only when
# it still fits before it, reckoned from the time the normal run took (scripts/time-budget.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
. scripts/time-budget.sh
started=$(date +%s)

scripts/install-deps.sh
scripts/build.sh build

# -noreset: the display keeps its atoms through moments with no client connected (between two
# tests). Reset there, it could forget the window-manager atoms a starting test had just made, and
# the framework would then set a window property under atom 0, which the display refuses.
# A folder without tests is an error, not a pass; every skip must be one this system is known to
# make (tests/expected-skips.txt), so the results keep each passed test's output for that check.
results="$(pwd)/build/test-results.xml"
rm -f "$results"
xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" ctest --test-dir build --output-on-failure -j2 --timeout 900 \
    --no-tests=error --output-junit "$results" --test-output-size-passed 1048576
system="debian$(. /etc/os-release && echo "${VERSION_ID:-unknown}")"
scripts/check-skips.py "$system" "$results"

shots="$(mktemp -d)"
tests/gui/standalone_walkthrough.sh build/PULSKAR16_artefacts/RelWithDebInfo/Standalone/PULSKAR-16 "$shots"
rm -rf "$shots"

# The normal run is the yardstick of the steps after it. Their shares of it, measured on two cores
# (AddressSanitizer 1.2 with its fuzz run 1.3, ThreadSanitizer 0.8), are reckoned with a margin.
normal=$(( $(date +%s) - started ))
echo "$normal" >"$(budget_unit_file build)"
left_out=()
if [ "$quick" -eq 0 ]; then
    if budget_fits "$normal" 150 "the AddressSanitizer run and its fuzz run"; then
        step=$(date +%s)
        scripts/sanitize.sh address
        scripts/fuzz.sh 60
        budget_took "the AddressSanitizer run and its fuzz run" "$step" "$normal"
    else
        left_out+=("the AddressSanitizer run and its fuzz run")
    fi
    if budget_fits "$normal" 95 "the ThreadSanitizer run"; then
        step=$(date +%s)
        scripts/sanitize.sh thread
        budget_took "the ThreadSanitizer run" "$step" "$normal"
    else
        left_out+=("the ThreadSanitizer run")
    fi
fi
if [ "${#left_out[@]}" -eq 0 ]; then
    echo "all tests passed"
else
    joined="$(printf '%s, ' "${left_out[@]}")"
    echo "the tests that ran passed; left out for want of time: ${joined%, }"
fi
