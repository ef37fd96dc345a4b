# Writes IN as a Windows text file OUT: UTF-8 with a byte order mark and
# CR LF line ends. With GROFF set, IN is a manual page rendered as plain
# text first (no bold, no underline, no escape sequences).
#   cmake [-DGROFF=groff] -DIN=in -DOUT=out -P windows-text.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-u -P-o ${IN}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff on ${IN}: ${status} ${errors}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT} "${bom}${text}")
