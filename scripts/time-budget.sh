# Sourced by scripts/test.sh and .ci/run: the steps of a run that has a time limit.
#
# A caller with a limit exports PULSKAR_DEADLINE (seconds since the epoch). The normal Debian 12
# run (build, tests, walkthrough) always runs and is the yardstick: every later step is reckoned at
# a share of the time it took on the same machine, and runs only when that share still ends before
# the deadline; a step that would not fit is left out with a line saying so. Without a deadline
# every step runs.

if [ -n "${PULSKAR_DEADLINE:-}" ] && ! [[ "$PULSKAR_DEADLINE" =~ ^[0-9]+$ ]]; then
    echo "time budget: PULSKAR_DEADLINE is seconds since the epoch, not '$PULSKAR_DEADLINE'" >&2
    exit 2
fi

# The file in which scripts/test.sh leaves the seconds its normal run took, for .ci/run.
budget_unit_file() {
    echo "${1:-build}/normal-run-seconds"
}

# budget_fits UNIT PERCENT WHAT: true when WHAT, reckoned at PERCENT of UNIT seconds, ends before
# the deadline (or when there is none); otherwise says that WHAT is left out, and is false.
budget_fits() {
    local unit="$1" percent="$2" what="$3" now need
    [ -n "${PULSKAR_DEADLINE:-}" ] || return 0
    if ! [[ "$unit" =~ ^[0-9]+$ ]]; then
        echo "time budget: the normal run took '$unit', not whole seconds" >&2
        exit 2
    fi
    now=$(date +%s)
    need=$(( unit * percent / 100 ))
    if [ $(( now + need )) -le "$PULSKAR_DEADLINE" ]; then
        return 0
    fi
    echo "time budget: left out $what, which would not fit: $(( PULSKAR_DEADLINE - now )) s left," \
         "it is reckoned at $need s (${percent}% of the $unit s the normal run took)"
    return 1
}

# budget_took WHAT SINCE UNIT: says how long WHAT took since SINCE (seconds since the epoch), and
# its share of the UNIT seconds of the normal run, for the next reckoning of the shares.
budget_took() {
    local seconds=$(( $(date +%s) - $2 ))
    echo "time budget: $1 took $seconds s, $(( seconds * 100 / ($3 > 0 ? $3 : 1) ))% of the $3 s of the normal run"
}
