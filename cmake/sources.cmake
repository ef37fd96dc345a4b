# SPDX-License-Identifier: MIT
# The tool's version and sources, and its generated version header, shared
# by the tool's build and the fuzz target's (tests/fuzz), so that both
# compile the same files under the same version.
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
# The platform layer, by concern, for both systems; each file of posix/ and
# windows/ holds code only for its own. The fault-injecting build wraps the
# process, memory and files entry points and replaces the copy's system
# calls, so they are listed apart.
set(SFXTAIL_PLATFORM_WRAPPED_SOURCES
  ${sfxtail_top}/src/platform/posix/memory.cpp
  ${sfxtail_top}/src/platform/posix/process.cpp
  ${sfxtail_top}/src/platform/posix/files.cpp
  ${sfxtail_top}/src/platform/windows/memory.cpp
  ${sfxtail_top}/src/platform/windows/process.cpp
  ${sfxtail_top}/src/platform/windows/files.cpp
)
set(SFXTAIL_PLATFORM_CALLS_SOURCES ${sfxtail_top}/src/platform/posix/copy_calls.cpp)
set(SFXTAIL_PLATFORM_OTHER_SOURCES
  ${sfxtail_top}/src/platform/posix/copy.cpp
  ${sfxtail_top}/src/platform/posix/terminal.cpp
  ${sfxtail_top}/src/platform/windows/copy.cpp
  ${sfxtail_top}/src/platform/windows/terminal.cpp
)
set(SFXTAIL_PLATFORM_SOURCES ${SFXTAIL_PLATFORM_WRAPPED_SOURCES} ${SFXTAIL_PLATFORM_CALLS_SOURCES}
  ${SFXTAIL_PLATFORM_OTHER_SOURCES})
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
