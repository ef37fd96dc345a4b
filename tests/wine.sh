#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test command against the Windows build under Wine, in a throw-away
# prefix: wine.sh SFXTAIL_EXE COMMAND [ARGS...]
set -u
exe=$(realpath "$1")
shift
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || { echo "wine.sh: wine is not installed"; exit 1; }
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)

prefix=$(mktemp -d "${TMPDIR:-/tmp}/sfxtail-wine-XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export SFXTAIL_EXE=$exe SFXTAIL_WINE=$wine
# The fault-injecting build, where it was built beside the tool.
faulty=$(dirname "$exe")/sfxtail_faulty.exe
[ -e "$faulty" ] && export SFXTAIL_FAULTY_EXE=$faulty
# A locale whose code page is not Shift-JIS, as most users' is: names must
# reach the tool exactly all the same (the sandbox's names are UTF-8).
export LANG=C.UTF-8
cleanup() {
    exec 9>&-
    "$server" -k >/dev/null 2>&1
    rm -rf "$prefix"
}
trap cleanup EXIT
# One server for the whole test, started before anything else: a server
# that wine starts itself ends once its last program has (Debian's
# wineserver wrapper passes -p0), so each run would start a new one, and
# under load a run now and then reached one on its way out and failed
# with "recvmsg: Connection reset by peer". Once it runs, -p can no longer
# make it stay. The first start then builds the prefix.
"$server" -p >/dev/null 2>&1
"$wine" cmd /c exit >/dev/null 2>&1
# A program that waits for a line that never comes, until the cleanup
# closes its pipe. The prefix's services (services.exe, winedevice,
# rpcss...) end a second or two after its last program, and the next
# program starts them again with its own descriptors: they then held a
# case's standard error open, so that the case waited for them (once for
# good). While this one runs they run, started here.
mkfifo "$prefix/hold"
"$wine" cmd /c "set /p line=" <"$prefix/hold" >/dev/null 2>&1 &
exec 9>"$prefix/hold"
"$@" 9>&-
