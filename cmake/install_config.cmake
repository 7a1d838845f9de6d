# Run at install time: writes the sample configuration into the installed
# tevra directory, naming the example files where they were installed. It
# shows a maxim on the console only, with no output file and no usage log, so
# that it is safe to run from a shared directory; users copy it and set
# their own.
#
# The sample always goes to tevra.cfg.sample. It becomes tevra.cfg only when
# there is none, so that an install over an older one keeps the user's
# settings; and never in an archive being made by CPack (whose files replace
# those on disk when it is unpacked). The Debian package is made apart and
# declares its tevra.cfg a configuration file, which dpkg keeps.
set(dir "${TEVRA_CONFIG_DIR}")
if(dir STREQUAL "")
  set(dir "${CMAKE_INSTALL_PREFIX}/tevra")
endif()
set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/tevra")
set(sample
  "# Tevra: log directory, maxims file, output file, log switch, header, footer.\r\n"
  "# This sample only shows a maxim: no output file (0), usage log off (0).\r\n"
  "\r\n"
  "${dir}/maxims.txt\r\n"
  "0\r\n"
  "0\r\n"
  "-- $W\r\n"
  "@${dir}/footer.txt\r\n")
message(STATUS "Installing: ${installed}/tevra.cfg.sample")
file(WRITE "${installed}/tevra.cfg.sample" ${sample})
set(packaging OFF)
if("${installed}" MATCHES "/_CPack_Packages/")
  set(packaging ON)
endif()
if(EXISTS "${installed}/tevra.cfg" OR IS_SYMLINK "${installed}/tevra.cfg")
  message(STATUS "Keeping: ${installed}/tevra.cfg")
elseif(NOT packaging)
  message(STATUS "Installing: ${installed}/tevra.cfg")
  file(WRITE "${installed}/tevra.cfg" ${sample})
endif()
