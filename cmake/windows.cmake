# The Windows products of the cross build: the type library, kelpdev.dll,
# kelpSim.dll and the test programs that run under Wine (tests/wine).

# --- Type library --------------------------------------------------------
find_program(KELP_WIDL NAMES ${KELP_MINGW_PREFIX}-widl widl REQUIRED)
# The standard IDL files (oaidl.idl, ...) and stdole2.tlb come with Wine's
# development files.
find_path(KELP_IDL_INCLUDE oaidl.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(KELP_STDOLE_DIR stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
          /usr/lib64/wine/x86_64-windows NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(KELP_TYPELIB ${CMAKE_BINARY_DIR}/kelpdev.tlb)
add_custom_command(
  OUTPUT ${KELP_TYPELIB}
  COMMAND ${KELP_WIDL} -m64 --win64 -I${KELP_IDL_INCLUDE} -L${KELP_STDOLE_DIR} -t -o ${KELP_TYPELIB}
          ${CMAKE_SOURCE_DIR}/service/kelpdev.idl
  DEPENDS ${CMAKE_SOURCE_DIR}/service/kelpdev.idl
  COMMENT "Compiling the KELPDEVLib type library"
  VERBATIM)
add_custom_target(kelp_typelib DEPENDS ${KELP_TYPELIB})

# kelp_add_resources(TARGET RC_FILE DEPENDS...): compiles a resource script
# that may include files of the source folder and the build tree.
function(kelp_add_resources target rc)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ARGN}")
  get_filename_component(rc_dir ${rc} DIRECTORY)
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${rc_dir} ${CMAKE_BINARY_DIR})
  add_dependencies(${target} kelp_typelib)
endfunction()

# --- kelpdev.dll ---------------------------------------------------------
kelp_glob(module_sources ${CMAKE_SOURCE_DIR}/service/module/*.cpp)
add_library(kelpdev SHARED ${module_sources} ${CMAKE_SOURCE_DIR}/service/module/kelpdev.def)
set_target_properties(kelpdev PROPERTIES PREFIX "" OUTPUT_NAME kelpdev)
target_link_libraries(kelpdev PRIVATE kelp_service)
kelp_add_resources(kelpdev ${CMAKE_SOURCE_DIR}/service/module/kelpdev.rc ${KELP_TYPELIB}
                   ${CMAKE_SOURCE_DIR}/service/module/kelpdev.rgs ${CMAKE_SOURCE_DIR}/service/module/kelpdev.manifest)

# --- kelpSim.dll ---------------------------------------------------------
# The shipped machines are built into the simulator (kelp_sim), so that the
# library answers escapes without any file beside it.
kelp_glob(sim_dll_sources ${CMAKE_SOURCE_DIR}/sim/dll/*.cpp)
add_library(kelpSim SHARED ${sim_dll_sources}
                           ${CMAKE_SOURCE_DIR}/sim/dll/kelpSim.def)
set_target_properties(kelpSim PROPERTIES PREFIX "" OUTPUT_NAME kelpSim)
target_link_libraries(kelpSim PRIVATE kelp_sim kelp_service)

# --- Wine tests ----------------------------------------------------------
if(KELP_TESTS)
  kelp_glob(wine_test_sources ${CMAKE_SOURCE_DIR}/tests/wine/*_test.cpp)
  add_executable(kelp_wine_tests ${wine_test_sources} ${CMAKE_SOURCE_DIR}/tests/support/main.cpp)
  target_link_libraries(kelp_wine_tests PRIVATE kelp_service GTest::gtest)
  target_include_directories(kelp_wine_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_options(kelp_wine_tests PRIVATE -static)
  add_dependencies(kelp_wine_tests kelpdev kelpSim)
endif()
