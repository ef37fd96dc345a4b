# Installation and packages: the program and its manual page under the
# usual directories, packed as a .deb. `cpack` in the build directory makes
# the package.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME sfxtail)
set(CPACK_PACKAGE_VENDOR "sfxtail developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the archive out of an LHA or ARJ self-extractor")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "sfxtail reads a self-extracting archive made by LHA (DOS-style or\n"
  "Windows-style stub) or by ARJ, says which stub it found, and copies every\n"
  "byte from the first archive header to the end into a new .LZH or .ARJ\n"
  "file. It never overwrites, never decodes and never verifies: test each\n"
  "file it writes with its archiver.")
set(CPACK_STRIP_FILES ON)

install(TARGETS sfxtail RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/sfxtail.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(SFXTAIL_MAINTAINER "sfxtail developers <sfxtail@example.invalid>"
    CACHE STRING "Maintainer field of the .deb")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SFXTAIL_MAINTAINER}")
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
find_program(SFXTAIL_DPKG_DEB dpkg-deb)
if(SFXTAIL_DPKG_DEB)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)
