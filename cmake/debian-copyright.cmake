# SPDX-License-Identifier: MIT
# Writes the package's machine-readable copyright file from LICENSE: the
# holders from its "Copyright (c)" line, the licence text as the licence
# paragraph (Debian calls the MIT licence of this wording "Expat").
#   cmake -DIN=LICENSE -DOUT=copyright -P debian-copyright.cmake
file(READ ${IN} licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "${IN}: no Copyright (c) line")
endif()
set(holders ${CMAKE_MATCH_1})
# The licence's own text starts after the copyright line.
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]+\n\n*" "" body "${licence}")
string(REGEX REPLACE "\n+$" "" body "${body}")
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
file(WRITE ${OUT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: sfxtail\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holders}\n"
  "License: Expat\n"
  " ${body}\n")
