# Run at install time: writes the sample tevra.cfg into the installed tevra
# directory, naming the example files where they were installed. It shows a
# maxim on the console only, with no output file and no usage log, so that it
# is safe to run from a shared directory; users copy it and set their own.
set(dir "${TEVRA_CONFIG_DIR}")
if(dir STREQUAL "")
  set(dir "${CMAKE_INSTALL_PREFIX}/tevra")
endif()
set(cfg "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/tevra/tevra.cfg")
message(STATUS "Installing: ${cfg}")
file(WRITE "${cfg}"
  "# Tevra: log directory, maxims file, output file, log switch, header, footer.\r\n"
  "# This sample only shows a maxim: no output file (0), usage log off (0).\r\n"
  "\r\n"
  "${dir}/maxims.txt\r\n"
  "0\r\n"
  "0\r\n"
  "-- $W\r\n"
  "@${dir}/footer.txt\r\n")
