# SPDX-License-Identifier: MIT
# The tool's version and sources, and its generated version header, shared
# by the tool's build, the fault-injecting one (tests/faulty) and the fuzz
# target's (tests/fuzz), so that all compile the same files under the same
# version.
set(SFXTAIL_VERSION 1.0.0)

get_filename_component(sfxtail_top ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
# Everything but main and the platform layer.
set(SFXTAIL_CORE_SOURCES
  ${sfxtail_top}/src/driver/console.cpp
  ${sfxtail_top}/src/driver/console_filter.cpp
  ${sfxtail_top}/src/driver/line_memory.cpp
  ${sfxtail_top}/src/driver/progress.cpp
  ${sfxtail_top}/src/driver/messages.cpp
  ${sfxtail_top}/src/driver/finish.cpp
  ${sfxtail_top}/src/driver/run.cpp
  ${sfxtail_top}/src/driver/state.cpp
  ${sfxtail_top}/src/inspect/detect.cpp
  ${sfxtail_top}/src/inspect/kinds.cpp
  ${sfxtail_top}/src/inspect/stub_read.cpp
  ${sfxtail_top}/src/inspect/winsfx.cpp
  ${sfxtail_top}/src/extract/extract.cpp
  ${sfxtail_top}/src/extract/header_check.cpp
  ${sfxtail_top}/src/extract/pattern.cpp
)
# The platform layer of the system the build is for, posix/ or windows/,
# one file for each concern. The fault-injecting build wraps the process,
# memory and files entry points and replaces the copy's system calls, so
# they are listed apart. Called after project(), which tells the system.
macro(sfxtail_platform_sources)
  if(WIN32)
    set(sfxtail_system ${sfxtail_top}/src/platform/windows)
    set(SFXTAIL_PLATFORM_CALLS_SOURCES)
  else()
    set(sfxtail_system ${sfxtail_top}/src/platform/posix)
    set(SFXTAIL_PLATFORM_CALLS_SOURCES ${sfxtail_system}/copy_calls.cpp)
  endif()
  set(SFXTAIL_PLATFORM_WRAPPED_SOURCES
    ${sfxtail_system}/memory.cpp ${sfxtail_system}/process.cpp ${sfxtail_system}/files.cpp)
  set(SFXTAIL_PLATFORM_OTHER_SOURCES ${sfxtail_system}/copy.cpp ${sfxtail_system}/terminal.cpp)
  set(SFXTAIL_PLATFORM_SOURCES ${SFXTAIL_PLATFORM_WRAPPED_SOURCES} ${SFXTAIL_PLATFORM_CALLS_SOURCES}
    ${SFXTAIL_PLATFORM_OTHER_SOURCES})
endmacro()
# The entry points the fault-injecting build wraps.
set(SFXTAIL_WRAPPED_ENTRIES plat_open_read plat_create_new plat_read plat_write plat_seek
  plat_tell plat_stamp plat_close plat_find_hole plat_alloc_zero plat_exit)
set(SFXTAIL_MAIN_SOURCE ${sfxtail_top}/src/driver/main.cpp)

# Writes generated/version.h into the build folder; the banner's date comes
# from string(TIMESTAMP), which honours SOURCE_DATE_EPOCH.
function(sfxtail_version_header)
  set(PROJECT_VERSION ${SFXTAIL_VERSION})
  string(TIMESTAMP SFXTAIL_DATE "%Y-%m-%d" UTC)
  configure_file(${sfxtail_top}/src/driver/version.h.in ${CMAKE_BINARY_DIR}/generated/version.h @ONLY)
endfunction()
