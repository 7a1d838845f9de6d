# Run at install time: writes the sample configuration into the installed
# Tevra directory, naming the example files where they were installed. It
# shows a maxim on the console only, with no output file and no usage log, so
# that it is safe to run from a shared directory; users copy it and set
# their own. cmake/install_config.cmake makes tevra.cfg from it.
set(dir "${TEVRA_CONFIG_DIR}")
if(dir STREQUAL "")
  set(dir "${CMAKE_INSTALL_PREFIX}/${TEVRA_INSTALL_DIR}")
endif()
set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TEVRA_INSTALL_DIR}")
string(CONCAT TEVRA_SAMPLE
  "# Tevra: log directory, maxims file, output file, log switch, header, footer.\r\n"
  "# This sample only shows a maxim: no output file (0), usage log off (0).\r\n"
  "\r\n"
  "${dir}/maxims.txt\r\n"
  "0\r\n"
  "0\r\n"
  "\r\n"
  "@${dir}/footer.txt\r\n")
message(STATUS "Installing: ${installed}/tevra.cfg.sample")
file(WRITE "${installed}/tevra.cfg.sample" "${TEVRA_SAMPLE}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}/tevra.cfg.sample")
