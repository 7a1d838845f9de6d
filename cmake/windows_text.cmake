# Run at build time for the Windows packages: writes OUT, the text of IN
# with CR LF line ends, as Notepad and every Windows program read text, in
# UTF-8 with a byte-order mark, which every Notepad reads as such. A plain
# text (the Windows README, written for Windows) is taken as it is. A manual
# page (MANDOC set) is told for Windows and rendered as plain text: the
# lines from .\" unix to .\" /unix, which only Linux has, are left out, and
# those from .\" windows to .\" /windows, which a roff .ig ... .. block
# hides on Linux, are shown.
cmake_minimum_required(VERSION 3.25)
file(READ "${IN}" text)

# cut_blocks(FROM TO HIDING): takes the blocks from the line FROM to the
# line TO out of text; with HIDING (the line that opens a roff block that
# hides them, whose end is the line ..), takes out only the marks and the
# hiding lines, and keeps what they held.
function(cut_blocks from to hiding)
  string(LENGTH "${from}" from_length)
  string(LENGTH "${to}" to_length)
  set(kept "")
  while(TRUE)
    string(FIND "${text}" "${from}" start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${start} before)
    math(EXPR inner_start "${start} + ${from_length}")
    string(SUBSTRING "${text}" ${inner_start} -1 rest)
    string(FIND "${rest}" "${to}" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${IN}: the mark ${from} is not closed")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} inner)
    math(EXPR after "${end} + ${to_length}")
    string(SUBSTRING "${rest}" ${after} -1 text)
    if(hiding STREQUAL "")
      string(APPEND kept "${before}")
    else()
      string(FIND "${inner}" "${hiding}" opening)
      string(LENGTH "${hiding}" hiding_length)
      if(NOT opening EQUAL 0 OR NOT inner MATCHES "\n[.][.]\n$")
        message(FATAL_ERROR "${IN}: a block after ${from} is not hidden with .ig and ..")
      endif()
      string(SUBSTRING "${inner}" ${hiding_length} -1 inner)
      string(REGEX REPLACE "[.][.]\n$" "" inner "${inner}")
      string(APPEND kept "${before}${inner}")
    endif()
  endwhile()
  string(APPEND kept "${text}")
  string(FIND "${kept}" "${to}" stray)
  if(NOT stray EQUAL -1)
    message(FATAL_ERROR "${IN}: the mark ${to} closes none")
  endif()
  set(text "${kept}" PARENT_SCOPE)
endfunction()

if(DEFINED MANDOC)
  cut_blocks(".\\\" unix\n" ".\\\" /unix\n" "")
  cut_blocks(".\\\" windows\n" ".\\\" /windows\n" ".ig\n")
  get_filename_component(name "${IN}" NAME)
  set(page "${OUT}.${name}")
  file(WRITE "${page}" "${text}")
  execute_process(COMMAND "${MANDOC}" -Tascii -Owidth=78 "${page}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  file(REMOVE "${page}")
  if(failed)
    message(FATAL_ERROR "mandoc could not render ${IN}")
  endif()
  # Bold and underlined letters come as a letter, a backspace and a letter.
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
  # The one character beyond ASCII that the page names, Tevra's own "N°".
  string(ASCII 194 176 degree)
  string(REPLACE "<degree>" "${degree}" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUT}" "${byte_order_mark}${text}")
