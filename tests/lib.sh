# SPDX-License-Identifier: MIT
# Shared by the shell tests, sourced once their arguments are read: a
# scratch folder to work in (removed at exit), the pass and fail counts,
# and the closing line.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
ok() { passed=$((passed + 1)); }
bad() {
    failed=$((failed + 1))
    echo "FAIL: $*"
}
quiet() { "$@" >/dev/null 2>&1; }

# needs COMMAND...: ends the test unless every command is installed.
needs() {
    local c
    for c in "$@"; do
        command -v "$c" >/dev/null || {
            echo "FAIL: $c is not installed"
            exit 1
        }
    done
}

# finish NAME: the closing line; fails when anything did.
finish() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
