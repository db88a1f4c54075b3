#!/usr/bin/env bash
# The sanitizer build still fails on our own leaks, and names the library of a leak even when that
# library was unloaded before the end:
#   leak-check.sh LEAKER MODULE
# LEAKER is zrvleaker, MODULE the module that leaks at its load.
set -uo pipefail
leaker=$1
module=$2
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# expect_leak NAME TEXT ARGS...: the leaker run with ARGS exits non-zero and its leak report holds TEXT.
expect_leak() {
    local name=$1 text=$2
    shift 2
    local report code
    report=$("$leaker" "$@" 2>&1)
    code=$?
    [ "$code" -ne 0 ] || fail "$name: exited 0 despite its leak"
    grep -q "ERROR: LeakSanitizer: detected memory leaks" <<<"$report" || fail "$name: no leak report"
    grep -qF "$text" <<<"$report" || fail "$name: the report does not name $text"
    grep -q "<unknown module>" <<<"$report" && fail "$name: the report has a frame of an unknown module"
    [ "$failed" -eq 0 ] || echo "$report"
}

expect_leak "a leak of our own code" "ForgetAStringList" own
expect_leak "a leak of a module unloaded before the end" "$(basename "$module")" unloaded "$module"
[ "$failed" -eq 0 ] && echo "the leaks were reported"
exit "$failed"
