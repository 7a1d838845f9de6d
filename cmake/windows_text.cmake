# Run at build time for the Windows packages: writes OUT, the text of IN with
# CR LF line ends, as Notepad and every Windows program read text. A manual
# page (MANDOC set) is first rendered as plain text.
if(DEFINED MANDOC)
  execute_process(COMMAND "${MANDOC}" -Tascii -Owidth=78 "${IN}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "mandoc could not render ${IN}")
  endif()
  # Bold and underlined letters come as a letter, a backspace and a letter.
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
else()
  file(READ "${IN}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
