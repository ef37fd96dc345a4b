#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What users get: `cmake --install` puts the program (stripped), the
# manual page and the documents where they belong; the .deb holds those
# as Debian wants them and passes lintian; the .rpm holds them too and
# installs and removes cleanly; the program works from each of them.
# Usage: package.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$(realpath "$1")
src=$(realpath "$2")
version=$3
. "$(dirname "$(realpath "$0")")/lib.sh"

needs cpack dpkg dpkg-deb lintian rpmbuild rpm rpm2cpio cpio readelf gzip
revision=$(sed -n 's/^SFXTAIL_DEB_REVISION:[A-Z]*=//p' "$build/CMakeCache.txt")
maintainer=$(sed -n 's/^SFXTAIL_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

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
# same_file GOT WANT WHAT: GOT holds WANT's bytes.
same_file() {
    if cmp -s "$1" "$2"; then ok; else bad "$3: $1 is missing or not $(basename "$2")"; fi
}
# manual_page GZ: the gzipped manual page is doc/sfxtail.1.
manual_page() {
    if gzip -dc "$1" 2>/dev/null | cmp -s - "$src/doc/sfxtail.1"; then ok; else bad "$1 is not doc/sfxtail.1 gzipped"; fi
}
# stripped BIN: no symbol table, and none of the compilers' .comment notes.
stripped() {
    local sections
    sections=$(readelf -SW "$1" 2>/dev/null | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p')
    if [ -n "$sections" ] && ! grep -qxE '\.symtab|\.comment' <<<"$sections"; then
        ok
    else
        bad "$1 is not stripped: $(grep -xE '\.symtab|\.comment' <<<"$sections" | tr '\n' ' ')"
    fi
}
# files_are LISTING WANTED...: the package's files are those and no others.
files_are() {
    local listing=$1
    shift
    printf '%s\n' "$@" | sort >wanted.txt
    if cmp -s "$listing" wanted.txt; then ok; else bad "$listing holds:"; diff wanted.txt "$listing"; fi
}
doc=usr/share/doc/sfxtail

# cmake --install into a prefix.
if cmake --install "$build" --prefix "$work/prefix" >install.log 2>&1; then ok; else bad "cmake --install failed"; cat install.log; fi
if [ -x prefix/bin/sfxtail ]; then works "$work/prefix/bin/sfxtail"; else bad "no prefix/bin/sfxtail"; fi
stripped prefix/bin/sfxtail
manual_page prefix/share/man/man1/sfxtail.1.gz
same_file prefix/share/doc/sfxtail/README.md "$src/README.md" "cmake --install"
same_file prefix/share/doc/sfxtail/LICENSE "$src/LICENSE" "cmake --install"
same_file prefix/share/doc/sfxtail/NEWS "$src/NEWS" "cmake --install"

# Both packages, made in a folder of their own so that the build tree
# stays clean.
if (cd "$build" && cpack -G "DEB;RPM" -B "$work/pkg") >cpack.log 2>&1; then ok; else bad "cpack failed"; cat cpack.log; fi

# The .deb.
arch=$(dpkg --print-architecture)
debs=(pkg/*.deb)
if [ ${#debs[@]} -eq 1 ] && [ "${debs[0]}" = "pkg/sfxtail_${version}-${revision}_${arch}.deb" ]; then
    ok
else
    bad "wanted pkg/sfxtail_${version}-${revision}_${arch}.deb, got: ${debs[*]}"
fi
deb=${debs[0]}
if [ -f "$deb" ]; then
    field() { dpkg-deb -f "$deb" "$1"; }
    if [ "$(field Package)" = sfxtail ]; then ok; else bad "Package: $(field Package)"; fi
    if [ "$(field Version)" = "$version-$revision" ]; then ok; else bad "Version: $(field Version)"; fi
    if [ "$(field Architecture)" = "$arch" ]; then ok; else bad "Architecture: $(field Architecture), wanted $arch"; fi
    if [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]]; then ok; else bad "Maintainer: $(field Maintainer)"; fi
    if [ "$(field Maintainer)" = "$maintainer" ]; then ok; else bad "Maintainer: $(field Maintainer), wanted $maintainer"; fi
    # The synopsis and a paragraph of its own below it.
    if [ "$(field Description | wc -l)" -ge 3 ]; then ok; else bad "Description: $(field Description)"; fi
    # Nothing but the C and C++ runtime: a tool made of the standard
    # library and the system.
    depends=$(field Depends)
    extra=$(printf '%s' "$depends" | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//' | grep -vxE 'libc6|libstdc\+\+6|libgcc-s1' || true)
    if [ -n "$depends" ] && [ -z "$extra" ]; then ok; else bad "Depends: '$depends'"; fi

    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >deb-files.txt
    files_are deb-files.txt ./usr/bin/sfxtail ./usr/share/man/man1/sfxtail.1.gz \
        ./$doc/README.md ./$doc/copyright ./$doc/changelog.Debian.gz ./$doc/changelog.gz \
        ./usr/share/lintian/overrides/sfxtail

    dpkg-deb -x "$deb" deb
    if [ -x deb/usr/bin/sfxtail ]; then works "$work/deb/usr/bin/sfxtail"; else bad "no usr/bin/sfxtail in the .deb"; fi
    stripped deb/usr/bin/sfxtail
    manual_page deb/usr/share/man/man1/sfxtail.1.gz
    if gzip -dc deb/$doc/changelog.gz 2>/dev/null | cmp -s - "$src/NEWS"; then ok; else bad "changelog.gz is not NEWS"; fi
    if grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$src/LICENSE")" deb/$doc/copyright; then
        ok
    else
        bad "the copyright file does not name the licence's holders"
    fi

    # No error and no warning; in a release build no other tag either,
    # pedantic and experimental ones included (the two overridden tags say
    # why they are).
    # Debug and sanitizer builds get no checked C library calls, which
    # only the informational tags mention.
    lintian -EvIL +pedantic --display-experimental --tag-display-limit 0 "$deb" >lintian.txt 2>lintian.err
    if [ "$build_type" = Release ]; then
        tags=$(grep -E '^[EWIPX]: ' lintian.txt)
    else
        tags=$(grep -E '^[EW]: ' lintian.txt)
    fi
    if [ -z "$tags" ] && ! grep -qv 'running with root privileges' lintian.err; then
        ok
    else
        bad "lintian on the .deb:"
        cat lintian.txt lintian.err
    fi
fi

# The .rpm.
rpms=(pkg/*.rpm)
if [ ${#rpms[@]} -eq 1 ] && [ "${rpms[0]}" = "pkg/sfxtail-${version}-${revision}.$(uname -m).rpm" ]; then
    ok
else
    bad "wanted pkg/sfxtail-${version}-${revision}.$(uname -m).rpm, got: ${rpms[*]}"
fi
rpm=${rpms[0]}
if [ -f "$rpm" ]; then
    if [ "$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{LICENSE}' "$rpm" 2>/dev/null)" = "sfxtail $version $revision MIT" ]; then
        ok
    else
        bad "rpm name, version, release, licence: $(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{LICENSE}' "$rpm")"
    fi
    if rpm -qp --qf '%{DESCRIPTION}' "$rpm" 2>/dev/null | grep -q 'self-extracting archive'; then ok; else bad "the .rpm's description is not the tool's"; fi
    # Its own files and its documents folder; no folder the system owns.
    # The packager is the .deb's maintainer, and the changelog is NEWS's
    # releases (not what is unreleased yet) in rpm's form, each dated by
    # its release, newest first: "* Sun Dec 20 2026 NAME - VERSION-REVISION",
    # then "- item" lines.
    packager=$(rpm -qpi "$rpm" 2>/dev/null | sed -n 's/^Packager *: //p')
    if [ "$packager" = "$maintainer" ]; then ok; else bad "the .rpm's Packager: '$packager', wanted '$maintainer'"; fi
    awk -v who="$maintainer" -v rev="$revision" '
        /^[a-z0-9.+-]+ [^ ]+ \(unreleased\)$/ { skip = 1; next }
        /^[a-z0-9.+-]+ [^ ]+ \([0-9-]+\)$/ {
            skip = 0
            day = substr($3, 2, 10)
            cmd = "LC_ALL=C date -u -d " day " \"+%a %b %d %Y\""
            cmd | getline when
            close(cmd)
            if (entries++) print ""
            print "* " when " " who " - " $2 "-" rev
            next
        }
        skip || /^$/ { next }
        { sub(/^  \* /, "- "); sub(/^    /, "  "); print }' "$src/NEWS" >rpm-changelog.want
    rpm -qp --changelog "$rpm" 2>/dev/null | sed '${/^$/d}' >rpm-changelog.txt
    if [ -s rpm-changelog.want ] && cmp -s rpm-changelog.want rpm-changelog.txt; then
        ok
    else
        bad "rpm -qp --changelog is not NEWS:"
        diff rpm-changelog.want rpm-changelog.txt | head -20
    fi
    if head -n 1 rpm-changelog.txt | grep -q -- " - $version-$revision\$"; then ok; else bad "the .rpm's changelog does not begin with $version-$revision"; fi

    rpm -qlp "$rpm" 2>/dev/null | sort >rpm-files.txt
    files_are rpm-files.txt /usr/bin/sfxtail /usr/share/man/man1/sfxtail.1.gz \
        /$doc /$doc/README.md /$doc/LICENSE /$doc/NEWS
    if [ "$(rpm -qLp "$rpm" 2>/dev/null)" = "/$doc/LICENSE" ]; then ok; else bad "the .rpm marks as its licence: $(rpm -qLp "$rpm")"; fi

    mkdir rpmroot
    (cd rpmroot && rpm2cpio "$work/$rpm" | cpio -id --quiet) 2>rpm2cpio.err || bad "rpm2cpio | cpio failed: $(cat rpm2cpio.err)"
    if [ -x rpmroot/usr/bin/sfxtail ]; then works "$work/rpmroot/usr/bin/sfxtail"; else bad "no usr/bin/sfxtail in the .rpm"; fi
    stripped rpmroot/usr/bin/sfxtail
    manual_page rpmroot/usr/share/man/man1/sfxtail.1.gz
    same_file rpmroot/$doc/LICENSE "$src/LICENSE" "the .rpm"

    # What it needs of the system: the C and C++ runtime only.
    extra=$(rpm -qpR "$rpm" 2>/dev/null | grep -vE '^(libc\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libm\.so\.6)\(|^rpmlib\(|^rtld\(' || true)
    if [ -z "$extra" ]; then ok; else bad "the .rpm requires: $extra"; fi

    # Installed by rpm into a root of its own (whose empty database knows
    # no C library, hence --nodeps), verified, run, and removed again.
    mkdir sysroot
    rpm_in() { rpm --root "$work/sysroot" "$@" 2> >(grep -vE 'should not be used directly|assuming you know' >&2); }
    if rpm_in --initdb && rpm_in -i --nodeps "$work/$rpm"; then ok; else bad "rpm -i failed"; fi
    if rpm_in -V --nodeps sfxtail; then ok; else bad "rpm -V finds the installed files changed"; fi
    if [ -x sysroot/usr/bin/sfxtail ]; then works "$work/sysroot/usr/bin/sfxtail"; else bad "rpm -i installed no usr/bin/sfxtail"; fi
    if rpm_in -e sfxtail && [ -z "$(find sysroot/usr -type f)" ]; then ok; else bad "rpm -e left: $(find sysroot/usr -type f)"; fi
fi

finish package
