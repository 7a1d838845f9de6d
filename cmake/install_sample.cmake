# Run at install time: writes the sample configuration into the installed
# Tevra directory, naming the example files where they were installed. It
# shows a maxim on the console only, with no output file and no usage log, so
# that it is safe to run from a shared directory; users copy it and set
# their own. cmake/install_config.cmake makes tevra.cfg from it.
set(dir "${TEVRA_CONFIG_DIR}")
if(dir STREQUAL "")
  set(dir "${CMAKE_INSTALL_PREFIX}/${TEVRA_INSTALL_DIR}")
endif()
# On Unix the install's directory is seldom the user's to write, so the log
# directory is left empty (the run's current directory). On Windows it is
# the user's (the installer's folder, or the one the zip is unpacked into):
# the log is kept there, so that cycles work wherever Tevra is started
# from, a Startup shortcut or a scheduled task included. The names are
# written with Windows' own separator there.
set(log "")
if(TEVRA_WINDOWS)
  string(REPLACE "/" "\\" dir "${dir}")
  set(separator "\\")
  set(log "${dir}${separator}")
else()
  set(separator "/")
endif()
set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TEVRA_INSTALL_DIR}")
string(CONCAT TEVRA_SAMPLE
  "# Tevra: log directory, maxims file, output file, log switch, header, footer.\r\n"
  "# This sample only shows a maxim: no output file (0), usage log off (0).\r\n"
  "${log}\r\n"
  "${dir}${separator}maxims.txt\r\n"
  "0\r\n"
  "0\r\n"
  "\r\n"
  "@${dir}${separator}footer.txt\r\n")
message(STATUS "Installing: ${installed}/tevra.cfg.sample")
file(WRITE "${installed}/tevra.cfg.sample" "${TEVRA_SAMPLE}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}/tevra.cfg.sample")
