# Cross build of the Windows x64 module and its tests with mingw-w64.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Posix threads (the -posix compiler) for std::thread and std::mutex. The
# runtime libraries are linked statically, so kelpdev.dll and the test
# programs need only the system's own DLLs. ctest runs the test programs
# through the Wine loader.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELP_MINGW_PREFIX}-windres)
set(KELP_WIDL ${KELP_MINGW_PREFIX}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${KELP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# The Wine loader is not on PATH on Debian.
find_program(KELP_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT KELP_WINE64)
  find_program(KELP_WINE64 NAMES wine64 wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELP_WINE64})

# Header-only host packages and GoogleTest, without putting /usr/include on
# the cross compiler's include path (see cmake/mingw-packages/).
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages CACHE PATH "" FORCE)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages CACHE PATH "" FORCE)
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages CACHE PATH "" FORCE)
