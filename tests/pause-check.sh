#!/usr/bin/env bash
# Checks that the tests of timers and waits pass on a machine that stalls: each test runs once
# without a stall, to learn how long its process lives, then once per offset (0, 50, 100 ms... up to
# that length), its process stopped (SIGSTOP) for 200 ms at that offset after its start. Fails when
# any run fails, naming the test and the offset, with the end of its output.
#   pause-check.sh BINARY FILTER [BINARY FILTER]...
# FILTER: a --gtest_filter of BINARY's tests to check. Two runs go at once.
set -uo pipefail

readonly step_ms=50 pause_ms=200 jobs=2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }
seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# The full names of BINARY's tests that FILTER selects.
list_tests() {
    "$1" --gtest_list_tests --gtest_filter="$2" | awk '
        /^[^ ]/ { suite = $1; next }
        /^  [^ ]/ { print suite $1 }'
}

# run BINARY TEST LOG [OFFSET_MS]: runs one test, stopped for a while at the offset when one is
# given; the status is the test's.
run() {
    local binary=$1 name=$2 log=$3 offset=${4:-}
    "$binary" --gtest_filter="$name" >"$log" 2>&1 &
    local pid=$!
    if [ -n "$offset" ]; then
        sleep "$(seconds "$offset")"
        if kill -STOP "$pid" 2>/dev/null; then
            sleep "$(seconds "$pause_ms")"
            kill -CONT "$pid"
        fi
    fi
    wait "$pid"
}

# check BINARY TEST INDEX: the runs of one test; each failure leaves a file named after it.
check() {
    local binary=$1 name=$2 index=$3 start length offset
    start=$(now_ms)
    if ! run "$binary" "$name" "$work/$index.log"; then
        cp "$work/$index.log" "$work/failed-$index-none"
        return
    fi
    length=$(($(now_ms) - start))
    for ((offset = 0; offset <= length; offset += step_ms)); do
        run "$binary" "$name" "$work/$index.log" "$offset" ||
            cp "$work/$index.log" "$work/failed-$index-$offset"
    done
}

names=()
index=0
while [ $# -ge 2 ]; do
    binary=$1 filter=$2
    shift 2
    tests=$(list_tests "$binary" "$filter") || { echo "cannot list the tests of $binary" >&2; exit 1; }
    [ -n "$tests" ] || { echo "no test of $binary matches $filter" >&2; exit 1; }
    for name in $tests; do
        while [ "$(jobs -rp | wc -l)" -ge $jobs ]; do
            wait -n
        done
        names[index]=$name
        check "$binary" "$name" $index &
        index=$((index + 1))
    done
done
wait

status=0
for failure in "$work"/failed-*; do
    [ -e "$failure" ] || continue
    IFS=- read -r _ index offset <<<"${failure##*/}"
    if [ "$offset" = none ]; then
        echo "FAILED ${names[index]} without a pause"
    else
        echo "FAILED ${names[index]} paused ${pause_ms} ms at ${offset} ms"
    fi
    tail -n 20 "$failure" | sed 's/^/    /'
    status=1
done
[ $status -eq 0 ] && echo "${#names[@]} tests passed at every pause"
exit $status
