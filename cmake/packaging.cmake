# Installation and packages: the program and its manual page under the
# usual directories, packed as a .deb; from the Windows build, one flat
# folder with the program, the README and the manual as text, packed as a
# .zip. `cpack` in the build directory makes the package.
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

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(TARGETS sfxtail RUNTIME DESTINATION .)

  # Text files as Windows editors take them: UTF-8 with a byte order mark
  # (the manual holds Japanese) and CR LF line ends.
  set(text_dir ${CMAKE_BINARY_DIR}/windows)
  set(text_script ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake)
  add_custom_command(OUTPUT ${text_dir}/README.txt
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md -DOUT=${text_dir}/README.txt
            -P ${text_script}
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${text_script}
    VERBATIM)
  set(texts ${text_dir}/README.txt)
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
endif()

include(CPack)
