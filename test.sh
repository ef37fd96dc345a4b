#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
    wine:wine
    groff-base:groff
    dpkg-dev:dpkg-shlibdeps
    file:file
    unzip:unzip
    lintian:lintian
    rpm:rpmbuild
    rpm2cpio:rpm2cpio
    cpio:cpio
    clang-tidy-14:clang-tidy-14
    clang-format-14:clang-format-14
    fuse3:fusermount3
    xfsprogs:mkfs.xfs
    libfuse3-dev:/usr/include/fuse3/fuse.h
    pkg-config:pkg-config
    locales:/usr/share/i18n/charmaps/SHIFT_JIS.gz
    python3:python3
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

# Fuzzing wants clang and its libFuzzer runtime; where they cannot be
# installed, tests/fuzz/run.sh says so and the fuzzing is skipped.
fuzz_missing=()
command -v clang++-14 >/dev/null || fuzz_missing+=(clang-14)
compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    fuzz_missing+=(libclang-rt-14-dev)
if [ ${#fuzz_missing[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
    echo "test.sh: installing ${fuzz_missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${fuzz_missing[@]}"; } \
        >/dev/null || echo "test.sh: cannot install ${fuzz_missing[*]}"
fi

jobs=$(nproc)
# The Windows build, whose end-to-end cases run under Wine and whose .zip
# the winzip test packs.
# Its fault-injecting twin, for the same table of failed calls, and its
# compile database, for clang-tidy.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSFXTAIL_FAULTY=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build-win -j "$jobs"
cmake --build build-win -j "$jobs" --target sfxtail_faulty
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSFXTAIL_TESTS=ON \
    -DSFXTAIL_WIN_EXE="$PWD/build-win/sfxtail.exe"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Static checks over the tool's own sources (.clang-tidy), as each build
# compiles them; any finding fails. The Windows build's with clang aimed at
# the mingw-w64 target, given its compiler's C++ headers, which clang does
# not find by itself under Debian's folder names for them (12-win32).
tidy() {
    local build=$1
    shift
    local sources
    mapfile -t sources < <(sed -n "s|^ *\"file\": \"\($PWD/src/.*\.cpp\)\".*|\1|p" \
        "$build/compile_commands.json" | sort -u)
    echo "test.sh: clang-tidy over ${#sources[@]} files in src/ as $build compiles them"
    printf '%s\n' "${sources[@]}" |
        xargs -P "$jobs" -n 4 clang-tidy-14 -p "$build" --quiet "$@" \
            2> >(grep -v ' warnings generated\.$' >&2)
}
tidy build
mingw_headers=()
while read -r dir; do
    mingw_headers+=("--extra-arg=-isystem$dir")
done < <(x86_64-w64-mingw32-g++ -xc++ -E -v /dev/null 2>&1 |
    sed -n '/^#include <\.\.\.> search starts here:/,/^End of search list\./p' | grep '/c++')
tidy build-win --extra-arg=--target=x86_64-w64-mingw32 "${mingw_headers[@]}"
# No source includes a header whose source includes it back.
python3 tests/include_circles.py
# The tool's sources are laid out as .clang-format says.
clang-format-14 --dry-run -Werror src/*/*.cpp src/*/*.h src/platform/*/*.cpp src/platform/*/*.h

# A minute of fuzzing; tests/fuzz/run.sh SECONDS runs it for longer.
fuzz_status=0
tests/fuzz/run.sh || fuzz_status=$?
if [ "$fuzz_status" -eq 125 ]; then
    echo "test.sh: fuzzing skipped: clang with libFuzzer is not installed"
elif [ "$fuzz_status" -ne 0 ]; then
    exit "$fuzz_status"
fi

# The core tests again on a build with AddressSanitizer and UBSan: the
# tool's and the tests' own code run there (the wine tests run the Windows
# build, and the shipping tests the packages, which no sanitizer sees
# into). A report ends the process with status 86, which no case expects,
# so a fault in the tool fails the case that ran it, and one in a test
# fails that test. (GCC's flow analysis sees through the checks poorly and
# warns of values it cannot follow, in the standard headers.)
san="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSFXTAIL_TESTS=ON \
    "-DCMAKE_CXX_FLAGS=-O1 $san -Wno-maybe-uninitialized" "-DCMAKE_EXE_LINKER_FLAGS=$san"
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:exitcode=86:detect_leaks=1:check_initialization_order=1 \
    UBSAN_OPTIONS=halt_on_error=1:exitcode=86:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L core
