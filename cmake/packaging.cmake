# SPDX-License-Identifier: MIT
# Installation and packages: the program, its manual page and documents
# under the usual directories, packed as a .deb and an .rpm; from the
# Windows build, one flat folder with the program, a README for Windows
# users, the manual as text and the licence, packed as a .zip. `cpack` in
# the build directory makes the packages.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME sfxtail)
set(CPACK_PACKAGE_VENDOR "the sfxtail authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the archive out of an LHA or ARJ self-extractor")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "sfxtail reads a self-extracting archive made by LHA (DOS-style or\n"
  "Windows-style stub) or by ARJ, says which stub it found, and copies every\n"
  "byte from the first archive header to the end into a new .LZH or .ARJ\n"
  "file. It never overwrites, never decodes and never verifies: test each\n"
  "file it writes with its archiver.")
set(CPACK_STRIP_FILES ON)

# sfxtail_install_stripped(PATH [OPTION...]): the installed program at PATH
# (under the prefix) is stripped, with the options given, as distributions
# ship programs; its symbols are of no use to a user.
function(sfxtail_install_stripped path)
  if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "no strip program found")
  endif()
  set(options "")
  foreach(option IN LISTS ARGN)
    string(APPEND options " \"${option}\"")
  endforeach()
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded${options} \"\${bin}\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"strip \${bin} failed\")
    endif()" COMPONENT program)
endfunction()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(TARGETS sfxtail RUNTIME DESTINATION . COMPONENT program)
  sfxtail_install_stripped(sfxtail.exe)

  # Text files as Windows editors take them: UTF-8 with a byte order mark
  # (the manual holds Japanese) and CR LF line ends.
  set(text_dir ${CMAKE_BINARY_DIR}/windows)
  set(text_script ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake)
  # README.txt is written for Windows users; README.md is the sources'.
  set(texts "")
  foreach(pair "doc/windows-readme.txt:README.txt" "LICENSE:LICENSE.txt")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 in)
    list(GET pair 1 out)
    add_custom_command(OUTPUT ${text_dir}/${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${in} -DOUT=${text_dir}/${out}
              -P ${text_script}
      DEPENDS ${PROJECT_SOURCE_DIR}/${in} ${text_script}
      VERBATIM)
    list(APPEND texts ${text_dir}/${out})
  endforeach()
  find_program(SFXTAIL_GROFF groff)
  if(SFXTAIL_GROFF)
    add_custom_command(OUTPUT ${text_dir}/sfxtail.txt
      COMMAND ${CMAKE_COMMAND} -DGROFF=${SFXTAIL_GROFF} -DIN=${PROJECT_SOURCE_DIR}/doc/sfxtail.1
              -DOUT=${text_dir}/sfxtail.txt -P ${text_script}
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/sfxtail.1 ${text_script}
      VERBATIM)
    list(APPEND texts ${text_dir}/sfxtail.txt)
  else()
    message(WARNING "groff not found: the package gets no sfxtail.txt manual")
  endif()
  add_custom_target(windows_texts ALL DEPENDS ${texts})
  install(FILES ${texts} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME sfxtail-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME sfxtail-${PROJECT_VERSION}-win32)
  endif()
else()
  install(TARGETS sfxtail RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  sfxtail_install_stripped(${CMAKE_INSTALL_BINDIR}/sfxtail --remove-section=.comment)

  # Text files for /usr/share/doc and the manual page, compressed the
  # way Debian wants them: gzip -9, no name or time stamp inside.
  set(doc_dir ${CMAKE_BINARY_DIR}/doc)
  find_program(SFXTAIL_GZIP gzip)
  if(SFXTAIL_GZIP)
    function(sfxtail_gzip in out)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_dir}
        COMMAND ${SFXTAIL_GZIP} -9nc ${in} > ${out}
        DEPENDS ${in})
    endfunction()
    sfxtail_gzip(${PROJECT_SOURCE_DIR}/doc/sfxtail.1 ${doc_dir}/sfxtail.1.gz)
    set(man_page ${doc_dir}/sfxtail.1.gz)
  else()
    message(WARNING "gzip not found: the manual page is installed uncompressed, no .deb is made")
    set(man_page ${PROJECT_SOURCE_DIR}/doc/sfxtail.1)
  endif()
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
  # The licence and the release notes under their own names for a plain
  # install and the .rpm; the .deb carries them as Debian names them.
  install(FILES LICENSE NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT upstream_docs)

  # The maintainer of a package built here is whoever builds it: taken as
  # Debian's tools take it (DEBFULLNAME and DEBEMAIL), else from the
  # source tree's git identity, else the project's own name.
  set(maintainer "the sfxtail authors <sfxtail-authors@example.org>")
  if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    find_program(SFXTAIL_GIT git)
    if(SFXTAIL_GIT)
      execute_process(COMMAND ${SFXTAIL_GIT} -C ${PROJECT_SOURCE_DIR} config user.name
        OUTPUT_VARIABLE git_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${SFXTAIL_GIT} -C ${PROJECT_SOURCE_DIR} config user.email
        OUTPUT_VARIABLE git_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(git_name AND git_email MATCHES "^[^@<> ]+@[^@<> ]+$")
        set(maintainer "${git_name} <${git_email}>")
      endif()
    endif()
  endif()
  set(SFXTAIL_MAINTAINER "${maintainer}" CACHE STRING "Maintainer of the .deb and packager of the .rpm")
  set(SFXTAIL_DEB_REVISION 1 CACHE STRING "Debian revision of the .deb")

  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SFXTAIL_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${SFXTAIL_DEB_REVISION})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  find_program(SFXTAIL_DPKG dpkg)
  if(SFXTAIL_DPKG)
    execute_process(COMMAND ${SFXTAIL_DPKG} --print-architecture
      OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE arch_status)
    if(arch_status EQUAL 0)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch})
    endif()
  endif()
  # The program needs the C library only (and the C++ one if it ever links
  # it); dpkg-shlibdeps reads that off the binary with the right versions.
  find_program(SFXTAIL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(SFXTAIL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  endif()

  # What Debian wants in /usr/share/doc/sfxtail: the copyright file in its
  # machine-readable form, the release notes as the upstream changelog and
  # as the Debian changelog.
  set(deb_dir ${CMAKE_BINARY_DIR}/debian)
  # The changelog's trailer names the maintainer: a file that changes only
  # with it makes a new maintainer rewrite the changelog.
  set(maintainer_stamp ${deb_dir}/maintainer.txt)
  set(old_maintainer "")
  if(EXISTS ${maintainer_stamp})
    file(READ ${maintainer_stamp} old_maintainer)
  endif()
  if(NOT old_maintainer STREQUAL SFXTAIL_MAINTAINER)
    file(WRITE ${maintainer_stamp} "${SFXTAIL_MAINTAINER}")
  endif()
  add_custom_command(OUTPUT ${deb_dir}/copyright
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${deb_dir}/copyright
            -P ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
    VERBATIM)
  add_custom_command(OUTPUT ${deb_dir}/changelog.Debian
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/NEWS -DOUT=${deb_dir}/changelog.Debian
            -DFORMAT=deb -DREVISION=${SFXTAIL_DEB_REVISION} -DMAINTAINER=${SFXTAIL_MAINTAINER}
            -P ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake ${maintainer_stamp}
    VERBATIM)
  # The .rpm's %changelog from the same NEWS, by the same maintainer.
  set(rpm_changelog ${CMAKE_BINARY_DIR}/rpm/changelog)
  add_custom_command(OUTPUT ${rpm_changelog}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/NEWS -DOUT=${rpm_changelog}
            -DFORMAT=rpm -DREVISION=${SFXTAIL_DEB_REVISION} -DMAINTAINER=${SFXTAIL_MAINTAINER}
            -P ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake ${maintainer_stamp}
    VERBATIM)
  set(package_files ${man_page} ${deb_dir}/copyright ${rpm_changelog})
  if(SFXTAIL_GZIP)
    sfxtail_gzip(${deb_dir}/changelog.Debian ${deb_dir}/changelog.Debian.gz)
    sfxtail_gzip(${PROJECT_SOURCE_DIR}/NEWS ${deb_dir}/changelog.gz)
    list(APPEND package_files ${deb_dir}/changelog.Debian.gz ${deb_dir}/changelog.gz)
    install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.Debian.gz ${deb_dir}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  install(FILES cmake/debian/lintian-overrides RENAME sfxtail
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
  add_custom_target(package_files ALL DEPENDS ${package_files})

  # The .rpm from the same description.
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Archiving")
  set(CPACK_RPM_PACKAGE_RELEASE ${SFXTAIL_DEB_REVISION})
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_PACKAGE_CONTACT "${SFXTAIL_MAINTAINER}")
  set(CPACK_RPM_CHANGELOG_FILE ${rpm_changelog})
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  # The folders that the system owns are not the package's, and the
  # program needs no build-id links beside it.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
  # rpmbuild takes the Packager from this macro; "%" in it would be one.
  string(REPLACE "%" "%%" packager "${SFXTAIL_MAINTAINER}")
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define packager ${packager}")
  # Marked as what they are, for rpm -qL and rpm -qd.
  set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DOCDIR}/LICENSE"
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/README.md" "%doc /usr/${CMAKE_INSTALL_DOCDIR}/NEWS")

  # Each package gets the program and the documents it names its own way.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-generators.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
    "  set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};sfxtail;program;/;${CMAKE_BINARY_DIR};sfxtail;debian;/\")\n"
    "else()\n"
    "  set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};sfxtail;program;/;${CMAKE_BINARY_DIR};sfxtail;upstream_docs;/\")\n"
    "endif()\n")

  set(CPACK_GENERATOR "")
  find_program(SFXTAIL_DPKG_DEB dpkg-deb)
  if(SFXTAIL_DPKG_DEB AND SFXTAIL_GZIP)
    list(APPEND CPACK_GENERATOR DEB)
  endif()
  find_program(SFXTAIL_RPMBUILD rpmbuild)
  if(SFXTAIL_RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
  endif()
  if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR TGZ)
  endif()
endif()

include(CPack)
