# SPDX-License-Identifier: MIT
# Writes a package's changelog from NEWS: Debian's (FORMAT deb) or the
# .rpm's %changelog (FORMAT rpm). NEWS holds one entry per release: a line
# "sfxtail VERSION (YYYY-MM-DD)", then items indented by two blanks, as a
# Debian changelog has them; the package's revision is added to each
# version, and the entry's date makes the date line, so that the file
# does not change from build to build. An entry headed "sfxtail VERSION
# (unreleased)" is work towards the next release: no package made before
# that release carries it, so it is left out.
#   cmake -DIN=NEWS -DOUT=changelog -DFORMAT=deb|rpm -DREVISION=1
#         -DMAINTAINER="Name <address>" -P changelog.cmake
file(STRINGS ${IN} lines)
set(text "")
set(trailer "")
set(day_names Sun Mon Tue Wed Thu Fri Sat)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
# Sakamoto's day of the week; month offsets for January to December.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
set(unreleased FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^[a-z0-9.+-]+ [0-9][0-9A-Za-z.+~]* \\(unreleased\\)$")
    set(unreleased TRUE)
  elseif(line MATCHES "^  " AND unreleased)
  elseif(line MATCHES "^([a-z0-9.+-]+) ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
    set(unreleased FALSE)
    set(name ${CMAKE_MATCH_1})
    set(version ${CMAKE_MATCH_2})
    set(y ${CMAKE_MATCH_3})
    math(EXPR m "1${CMAKE_MATCH_4} - 100")
    math(EXPR d "1${CMAKE_MATCH_5} - 100")
    math(EXPR mi "${m} - 1")
    list(GET month_offsets ${mi} offset)
    list(GET month_names ${mi} month)
    set(yy ${y})
    if(m LESS 3)
      math(EXPR yy "${y} - 1")
    endif()
    math(EXPR dow "(${yy} + ${yy} / 4 - ${yy} / 100 + ${yy} / 400 + ${offset} + ${d}) % 7")
    list(GET day_names ${dow} day)
    if(d LESS 10)
      set(d "0${d}")
    endif()
    if(FORMAT STREQUAL "rpm")
      # rpm wants the newest entry first, as NEWS has it; "%" is a macro.
      string(REPLACE "%" "%%" who "${MAINTAINER}")
      string(APPEND text "${trailer}* ${day} ${month} ${d} ${y} ${who} - ${version}-${REVISION}\n")
      set(trailer "\n")
    else()
      string(APPEND text "${trailer}${name} (${version}-${REVISION}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${MAINTAINER}  ${day}, ${d} ${month} ${y} 00:00:00 +0000\n\n")
    endif()
  elseif(line MATCHES "^  ")
    if(FORMAT STREQUAL "rpm")
      # "  * item" and its "    more" lines as rpm's "- item" and "  more".
      string(REGEX REPLACE "^  \\* " "- " line "${line}")
      string(REGEX REPLACE "^    " "  " line "${line}")
      string(REPLACE "%" "%%" line "${line}")
    endif()
    string(APPEND text "${line}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${IN}: neither a release line nor an item: ${line}")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${IN}: no release line")
endif()
if(FORMAT STREQUAL "rpm")
  file(WRITE ${OUT} "${text}")
else()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE ${OUT} "${text}${trailer}")
endif()
