# Run at install time, in the component "settings": makes tevra.cfg from the
# sample only when there is none, so that an install over an older one keeps
# the user's settings. No archive holds this component; the Debian package
# declares its tevra.cfg a configuration file, which dpkg keeps.
set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TEVRA_INSTALL_DIR}")
if(EXISTS "${installed}/tevra.cfg" OR IS_SYMLINK "${installed}/tevra.cfg")
  message(STATUS "Keeping: ${installed}/tevra.cfg")
else()
  message(STATUS "Installing: ${installed}/tevra.cfg")
  file(COPY_FILE "${installed}/tevra.cfg.sample" "${installed}/tevra.cfg")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}/tevra.cfg")
