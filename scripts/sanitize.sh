#!/usr/bin/env bash
# Builds the test programs with a sanitizer (clang) and runs the suites under a virtual X display:
#   thread   ThreadSanitizer, in build-tsan
#   address  AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer), in build-asan; the
#            same build folder holds the fuzz target of scripts/fuzz.sh
#   both     one after the other (the default)
#
#   scripts/sanitize.sh [thread|address|both] [ctest -R filter]
#
# The unit/processor/editor tests, the host-level VST3 tests and the LV2 host run (the bundles are
# built with the same sanitizer, so the instrument's code is checked inside the hosts too), but for
# the long ones tests/sanitizers/left-out.txt names, with its reasons. The first report stops its
# test program, which fails that test; the log of each run is kept in <build>/sanitize.log. A
# second argument limits the run to the tests whose names match it (matching none fails). A
# configure or build that fails stops that sanitizer's run before any test, and a skip not listed
# for the sanitizer in tests/expected-skips.txt fails it.
# tests/sanitizers/tsan.supp lists the races inside JUCE itself that are not ours to fix, each
# with its reason; the instrument's own code has no suppressions.
#
# For a quicker pass, the tests that put the most threads on one instance:
#   scripts/sanitize.sh thread 'ThreadSafety|RealtimeSafety|StateCanBeRead|Vst3Stress|Sequencer'
#
# JOBS sets the build's parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
which="${1:-both}"
filter="${2:-}"
jobs="${JOBS:-$(nproc)}"

case "$which" in
    thread | address | both) ;;
    *) echo "usage: $0 [thread|address|both] [test filter]" >&2; exit 2 ;;
esac

scripts/install-deps.sh

suppressions="$root/tests/sanitizers"

# The framework's version header, where Debian's juce-modules-source puts it.
juce_header="${JUCE_MODULES_DIR:-/usr/share/juce/modules}/juce_core/system/juce_StandardHeader.h"

# The ctest -E expression of the tests tests/sanitizers/left-out.txt leaves out of a sanitizer's
# run; a line it cannot read, or an entry no test of the build matches, stops the run.
left_out_expression() {
    local kind="$1" build="$2" list="$suppressions/left-out.txt"
    local systems pattern why expression="" number=0 regex
    while IFS='|' read -r systems pattern why; do
        number=$((number + 1))
        systems="$(echo "$systems" | tr -d '[:space:]')"
        pattern="$(echo "$pattern" | tr -d '[:space:]')"
        case "$systems" in "" | \#*) continue ;; esac
        if [ -z "$pattern" ] || [ -z "$(echo "$why" | tr -d '[:space:]')" ]; then
            echo "sanitize: $list:$number: not 'sanitizers | test | why'" >&2
            return 1
        fi
        # A misspelt sanitizer would leave its entry out of every run without a word.
        if ! [[ "$systems" =~ ^(address|thread)(,(address|thread))*$ ]]; then
            echo "sanitize: $list:$number: sanitizers are address and/or thread, not '$systems'" >&2
            return 1
        fi
        case ",$systems," in *",$kind,"*) ;; *) continue ;; esac
        regex="^$(echo "$pattern" | sed -e 's/\./\\./g' -e 's/\*/.*/g' -e 's/?/./g')\$"
        # grep reads the whole listing (no -q): ctest must not meet a closed pipe under pipefail.
        if ! ctest --test-dir "$build" -N -R "$regex" | grep '^ *Test *#' >/dev/null; then
            echo "sanitize: $list:$number: no test matches $pattern" >&2
            return 1
        fi
        expression="${expression:+$expression|}$regex"
    done <"$list"
    echo "$expression"
}

run_one() {
    local kind="$1" build="$2"
    local started built finished

    # Called as `run_one ... || status=1`, this function runs without `set -e`: every step that
    # must stop it says so itself. Tests of an earlier build in the same folder never stand in
    # for a build that failed.
    started=$(date +%s)
    if ! scripts/configure-sanitized.sh "$kind" "$build"; then
        echo "sanitize $kind: configuring $build failed; no tests run" >&2
        return 1
    fi
    if ! cmake --build "$build" --target pulskar_tests pulskar_room_tests pulskar_vst3_host_tests pulskar_lv2_host -j"$jobs"; then
        echo "sanitize $kind: building in $build failed; no tests run" >&2
        return 1
    fi
    built=$(date +%s)

    # A folder (or a filter) without tests is an error, not a pass; the results keep each passed
    # test's output for the check of its skips.
    local results="$root/$build/test-results.xml"
    rm -f "$results"
    local args=(--test-dir "$build" --output-on-failure -j2 --timeout 1200 --no-tests=error
                --output-junit "$results" --test-output-size-passed 1048576)
    [ -n "$filter" ] && args+=(-R "$filter")
    local left_out
    if ! left_out="$(left_out_expression "$kind" "$build")"; then
        return 1
    fi
    [ -n "$left_out" ] && args+=(-E "$left_out")

    local status=0
    if [ "$kind" = thread ]; then
        # JUCE 8 leaves the inner mutex of a message-manager lock taken on the message thread
        # entered when the lock goes (see tsan.supp). ThreadSanitizer's lock-order checker keeps
        # each such mutex among the thread's held locks, and a host that makes many instances
        # fills its table (64 per thread), after which the runtime itself stops. The lock-order
        # checker is off there; every other check stays on. JUCE 7 keeps it on.
        local lock_order="detect_deadlocks=1"
        if grep -Eq '^#define JUCE_MAJOR_VERSION +([89]|[1-9][0-9])' "$juce_header"; then
            lock_order="detect_deadlocks=0"
        fi
        TSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:second_deadlock_stack=1:history_size=7:$lock_order:suppressions=$suppressions/tsan.supp" \
            xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" ctest "${args[@]}" 2>&1 | tee "$build/sanitize.log" || status=$?
    else
        ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
            xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" ctest "${args[@]}" 2>&1 | tee "$build/sanitize.log" || status=$?
    fi
    finished=$(date +%s)

    # Every skip must be one this sanitizer is known to make (tests/expected-skips.txt).
    if [ "$status" -eq 0 ]; then
        scripts/check-skips.py "$kind" "$results" || status=1
    fi

    echo "sanitize $kind: build $((built - started)) s, tests $((finished - built)) s"
    return "$status"
}

status=0
if [ "$which" = thread ] || [ "$which" = both ]; then
    run_one thread build-tsan || status=1
fi
if [ "$which" = address ] || [ "$which" = both ]; then
    run_one address build-asan || status=1
fi
exit "$status"
