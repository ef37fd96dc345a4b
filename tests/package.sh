#!/usr/bin/env bash
# What users get: `cmake --install` puts the program and the manual page
# where they belong, and the .deb holds exactly those, declares itself
# rightly and works once unpacked.
# Usage: package.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$(realpath "$1")
src=$(realpath "$2")
version=$3
. "$(dirname "$(realpath "$0")")/lib.sh"

needs cpack dpkg dpkg-deb

# works BIN: the program runs from where it was put and cuts the archive
# out of a sample, in a folder of its own.
works() {
    rm -rf run && mkdir run && cp "$src/examples/WINLHA.EXE" run/
    (cd run && "$1" WINLHA.EXE >out.sjis)
    local status=$?
    if [ "$status" -eq 0 ] && cmp -s run/WINLHA.LZH "$src/examples/sample.lzh"; then
        ok
    else
        bad "$1 on WINLHA.EXE: status $status, WINLHA.LZH $( [ -e run/WINLHA.LZH ] && echo differs || echo missing)"
    fi
}

# cmake --install into a prefix.
if cmake --install "$build" --prefix "$work/prefix" >install.log 2>&1; then ok; else bad "cmake --install failed"; cat install.log; fi
if [ -x prefix/bin/sfxtail ]; then works "$work/prefix/bin/sfxtail"; else bad "no prefix/bin/sfxtail"; fi
if cmp -s prefix/share/man/man1/sfxtail.1 "$src/doc/sfxtail.1"; then ok; else bad "no prefix/share/man/man1/sfxtail.1 or not the page"; fi

# The .deb, made in a folder of its own so that the build tree stays clean.
if (cd "$build" && cpack -G DEB -B "$work/pkg") >cpack.log 2>&1; then ok; else bad "cpack -G DEB failed"; cat cpack.log; fi
debs=(pkg/*.deb)
arch=$(dpkg --print-architecture)
if [ ${#debs[@]} -eq 1 ] && [ "${debs[0]}" = "pkg/sfxtail_${version}_${arch}.deb" ]; then
    ok
else
    bad "wanted pkg/sfxtail_${version}_${arch}.deb, got: ${debs[*]}"
fi
deb=${debs[0]}
if [ -f "$deb" ]; then
    field() { dpkg-deb -f "$deb" "$1"; }
    if [ "$(field Package)" = sfxtail ]; then ok; else bad "Package: $(field Package)"; fi
    if [ "$(field Version)" = "$version" ]; then ok; else bad "Version: $(field Version)"; fi
    if [ "$(field Architecture)" = "$arch" ]; then ok; else bad "Architecture: $(field Architecture), wanted $arch"; fi
    if [ -n "$(field Maintainer)" ]; then ok; else bad "no Maintainer"; fi
    # Nothing but the C and C++ runtime: a tool made of the standard
    # library and the system.
    depends=$(field Depends)
    extra=$(printf '%s' "$depends" | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//' | grep -vxE 'libc6|libstdc\+\+6|libgcc-s1' || true)
    if [ -n "$depends" ] && [ -z "$extra" ]; then ok; else bad "Depends: '$depends'"; fi

    # The files: the program and the page, and nothing else.
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >files.txt
    printf '%s\n' ./usr/bin/sfxtail ./usr/share/man/man1/sfxtail.1 >wanted.txt
    if cmp -s files.txt wanted.txt; then ok; else bad "the .deb holds:"; cat files.txt; fi

    dpkg-deb -x "$deb" root
    if [ -x root/usr/bin/sfxtail ]; then works "$work/root/usr/bin/sfxtail"; else bad "no usr/bin/sfxtail in the .deb"; fi
    if cmp -s root/usr/share/man/man1/sfxtail.1 "$src/doc/sfxtail.1"; then ok; else bad "the .deb's manual page is not doc/sfxtail.1"; fi
fi

finish package
