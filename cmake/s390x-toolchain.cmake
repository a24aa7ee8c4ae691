# Cross build for s390x, the big-endian machine the unit tests also run on (under qemu-s390x), so
# that a byte-order fault fails a test the day it is written. The libraries come from the sysroot
# that scripts/setup-big-endian.sh unpacks; glibc and libstdc++ from the cross compiler's
# /usr/s390x-linux-gnu. Everything is linked statically, so qemu needs no s390x loader.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

# The sysroot may be given with -DJ4_S390X_SYSROOT=...; the default is the one the script makes.
if(NOT J4_S390X_SYSROOT)
  get_filename_component(J4_S390X_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-be/sysroot" ABSOLUTE)
endif()
# try_compile projects load this file again and need the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES J4_S390X_SYSROOT)
set(CMAKE_FIND_ROOT_PATH "${J4_S390X_SYSROOT}" /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: find_library would otherwise pick the .so, which -static cannot link.
# The top CMakeLists.txt applies it (CMake would reset a suffix list set here).
set(J4_LINK_STATIC ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu)
