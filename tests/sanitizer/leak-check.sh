#!/usr/bin/env bash
# The sanitizer build still fails on our own leaks, and knows the library of a leak even when that
# library was unloaded before the end, so that a system library's leak can be listed by its name:
#   leak-check.sh LEAKER MODULE
# LEAKER is zrvleaker, MODULE the module that leaks at its load, standing in for a system library
# (its folder is taken for one). Our leaks are checked under the suppressions the run was given
# (LSAN_OPTIONS), as the suite's are.
set -uo pipefail
leaker=$1
module=$2
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# check NAME EXPECTED TEXT ARGS...: runs the leaker with ARGS; EXPECTED is "leak" (a non-zero exit
# and a leak report holding TEXT, with every frame's library known) or "clean" (exit 0).
check() {
    local name=$1 expected=$2 text=$3
    shift 3
    local report code
    report=$("$leaker" "$@" 2>&1)
    code=$?
    if [ "$expected" = clean ]; then
        [ "$code" -eq 0 ] || fail "$name: exited $code"
    else
        [ "$code" -ne 0 ] || fail "$name: exited 0 despite its leak"
        grep -q "ERROR: LeakSanitizer: detected memory leaks" <<<"$report" || fail "$name: no leak report"
        grep -qF "$text" <<<"$report" || fail "$name: the report does not name $text"
        grep -q "<unknown module>" <<<"$report" && fail "$name: the report has a frame of an unknown module"
    fi
    [ "$failed" -eq 0 ] || echo "$report"
}

check "a leak of our own code" leak ForgetAStringList own
ZRV_KEEP_LOADED_UNDER=$(dirname "$module")/
export ZRV_KEEP_LOADED_UNDER
check "a leak of a module unloaded before the end" leak LeakyModule.cpp unloaded "$module"
supp=$(mktemp)
trap 'rm -f "$supp"' EXIT
echo "leak:$(basename "$module")" >"$supp"
LSAN_OPTIONS="suppressions=$supp" check "the same leak, its library listed" clean "" unloaded "$module"
[ "$failed" -eq 0 ] && echo "the leaks were reported, and a listed library's leak was not"
exit "$failed"
