# SPDX-License-Identifier: MIT
# Writes IN as a Windows text file OUT: UTF-8 with a byte order mark and
# CR LF line ends. With GROFF set, IN is a manual page rendered as plain
# text first, as a Notepad reader wants it: no bold, underline or escape
# sequences, lines filled but not stretched to the margin, no hyphenated
# line breaks, ASCII hyphens (so that what is
# copied out of it can be typed), no page header or footer, and without
# the EXAMPLES section, whose runs are a POSIX shell's (README.txt shows
# the console's).
#   cmake [-DGROFF=groff] -DIN=in -DOUT=out -P windows-text.cmake
if(GROFF)
  # Left-adjusted: a plain text viewer shows the stretched blanks of a
  # justified line as gaps.
  file(WRITE ${OUT}.ad ".ad l\n")
  execute_process(COMMAND ${GROFF} -man -Tutf8 -rHY=0 -P-c -P-b -P-u -P-o ${OUT}.ad ${IN}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff on ${IN}: ${status} ${errors}")
  endif()
  file(REMOVE ${OUT}.ad)
  # The header is the first line, the footer the last one. (A REGEX
  # REPLACE anchored with ^ would match again after each replacement.)
  string(FIND "${text}" "\nNAME\n" first)
  string(FIND "${text}" "\n" last_end REVERSE)
  string(SUBSTRING "${text}" 0 ${last_end} text)
  string(FIND "${text}" "\n" last REVERSE)
  math(EXPR first "${first} + 1")
  math(EXPR length "${last} - ${first}")
  string(SUBSTRING "${text}" ${first} ${length} text)
  string(REGEX REPLACE "\n+$" "\n" text "${text}")
  # A section runs from its heading (flush left) to the next one.
  string(REGEX REPLACE "\nEXAMPLES\n(( [^\n]*)?\n)*" "\n" text "${text}")
  # U+2010 HYPHEN and U+2212 MINUS SIGN as the ASCII hyphen-minus.
  string(ASCII 226 128 144 hyphen)
  string(ASCII 226 136 146 minus)
  string(REPLACE "${hyphen}" "-" text "${text}")
  string(REPLACE "${minus}" "-" text "${text}")
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT} "${bom}${text}")
