#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the locales the terminal tests run in, into DIR, once per build
# (localedef takes seconds for each): Japanese in Shift-JIS, EUC-JP and
# UTF-8, and English. A locale that cannot be made is left out, and the
# cases that need it say so and skip. Usage: make-locales.sh DIR
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
for name in ja_JP.SHIFT_JIS ja_JP.EUC-JP ja_JP.UTF-8 en_US.UTF-8; do
    # A warning (SHIFT_JIS is not ASCII-compatible) gives status 1, so the
    # made locale is what tells.
    localedef -c -i "${name%%.*}" -f "${name#*.}" "$dir/$name" >/dev/null 2>&1
done
touch "$dir/.made"
