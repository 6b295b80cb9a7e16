# Writes the shipped machine files into one C++ source, so that the tools and
# the simulator library find them wherever they run. Run by the build:
#   cmake -DOUT=file.cpp -DMACHINES=a.json;b.json -P embed_machines.cmake
set(body "")
set(table "")
set(index 0)
foreach(file IN LISTS MACHINES)
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "const unsigned char kMachine${index}[] = {${hex}};\n")
  string(APPEND table "        {\"${name}\", {reinterpret_cast<const char*>(kMachine${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated from sim/machines/ by cmake/embed_machines.cmake; do not edit.
#include \"sim/shipped_machines.h\"

namespace kelp::sim {
namespace {

${body}
}  // namespace

std::span<const ShippedMachineFile> ShippedMachineFiles() {
    static const ShippedMachineFile kMachines[] = {
${table}    };
    return kMachines;
}

}  // namespace kelp::sim
")
# Rewritten only when it changes, so that an unchanged machine set compiles
# nothing again.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
