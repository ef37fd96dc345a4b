#!/bin/sh
# SPDX-License-Identifier: MIT
# The stop signal's handler, and what it calls of the tool's own, call
# nothing but async-signal-safe functions: every call in their bodies is
# looked up in the list below (a subset of POSIX's), or is one of the
# tool's functions named here, which is checked the same way.
# Usage: signal_safe.sh SOURCE_DIR
src=$1/src/platform/posix
# file:function, the handler first.
checked="process.cpp:on_stop_signal terminal.cpp:plat_tty_write_note"
safe="write lstat fstatat unlink unlinkat signal raise _exit sigaction sigprocmask kill getpid"
# Words followed by "(" that are no calls.
words="if while for return sizeof switch static_cast reinterpret_cast const_cast"
fail=0
for entry in $checked; do
    file=${entry%%:*}
    fn=${entry#*:}
    # The body: from the line that defines the function to its closing
    # brace in the first column.
    body=$(awk -v fn="$fn" '
        !inside && $0 ~ "^[A-Za-z].*[ *]" fn "\\(" && $0 !~ ";$" { inside = 1; next }
        inside { print; if ($0 ~ /^}/) exit }' "$src/$file")
    if [ -z "$body" ]; then
        echo "FAIL: no function $fn in $file"
        fail=1
        continue
    fi
    for call in $(printf '%s\n' "$body" | sed 's|//.*||' | grep -o '[A-Za-z_][A-Za-z_0-9]*[[:space:]]*(' | tr -d ' (' | sort -u); do
        ok=0
        for name in $safe $words; do
            [ "$call" = "$name" ] && ok=1
        done
        for other in $checked; do
            [ "$call" = "${other#*:}" ] && ok=1
        done
        if [ $ok -eq 0 ]; then
            echo "FAIL: $fn ($file) calls $call, which is not async-signal-safe"
            fail=1
        fi
    done
done
[ $fail -eq 0 ] && echo "signal_safe: the handler and $(echo "$checked" | wc -w) function(s) call only safe functions"
exit $fail
