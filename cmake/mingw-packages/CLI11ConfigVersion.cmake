file(STRINGS /usr/include/CLI/Version.hpp kelp_lines REGEX "#define CLI11_VERSION ")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" PACKAGE_VERSION "${kelp_lines}")
include(${CMAKE_CURRENT_LIST_DIR}/version_check.cmake)
