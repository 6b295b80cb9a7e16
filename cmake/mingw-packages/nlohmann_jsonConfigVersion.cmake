file(STRINGS /usr/include/nlohmann/detail/abi_macros.hpp kelp_lines REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE ".*MAJOR ([0-9]+).*MINOR ([0-9]+).*PATCH ([0-9]+).*" "\\1.\\2.\\3" PACKAGE_VERSION "${kelp_lines}")
include(${CMAKE_CURRENT_LIST_DIR}/version_check.cmake)
