# Cross-compiles Tevra into a Windows console program with mingw-w64 (the
# posix threads variant, as Debian's g++-mingw-w64-x86-64-posix gives it).
# Everything is linked in, so the .exe needs no DLL beyond the system's; the
# tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests run under wine with the address space laid out without
# randomization (setarch -R, inherited by every program a test starts).
# Debian's wine64 has no preloader to reserve what a Windows process needs
# before anything else lands there; its loader sits at 0x7d000000 and the
# kernel starts its heap anywhere in the GiB above it. About one start in
# several thousand, the heap lies over 0x7ffe0000, where wine maps the shared
# user data: that process ends at once (silently under WINEDEBUG=-all) and
# CreateProcess fails with ERROR_INTERNAL_ERROR. Without randomization the
# heap starts right after the loader, far below.
set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R wine)
