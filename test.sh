#!/usr/bin/env bash
# Installs what the tests need (when run as root and something is missing),
# builds the tool and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

# package:command-or-file that shows it is there
needs=(
    cmake:cmake
    g++:g++
    libgtest-dev:/usr/include/gtest/gtest.h
    jlha-utils:jlha
    lhasa:lhasa
    arj:arj
    7zip:7zz
    g++-mingw-w64-x86-64:x86_64-w64-mingw32-g++
    wine64:/usr/lib/wine/wine64
    groff-base:groff
    dpkg-dev:dpkg-shlibdeps
    unzip:unzip
)

missing=()
for need in "${needs[@]}"; do
    pkg=${need%%:*}
    probe=${need#*:}
    if [[ $probe == /* ]]; then [ -e "$probe" ] && continue; else command -v "$probe" >/dev/null && continue; fi
    missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "test.sh: missing packages: ${missing[*]} (run as root to install them)" >&2
        exit 1
    fi
    echo "test.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
# The Windows build, whose end-to-end cases run under Wine.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSFXTAIL_TESTS=OFF
cmake --build build-win -j "$jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSFXTAIL_WIN_EXE="$PWD/build-win/sfxtail.exe"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
