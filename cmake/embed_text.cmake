# Writes OUTPUT, a C++ source defining one char array per input file:
#   cmake -DOUTPUT=out.cpp -DNAMESPACE=ns -DINPUTS="kName=file;..." -P embed_text.cmake
# The texts go in as raw string literals, so they stay readable in the
# generated source; a file holding the delimiter is refused.
set(delimiter "kelp_embedded")
set(text "// Generated from the files below by cmake/embed_text.cmake; edit those.\n")
string(APPEND text "namespace ${NAMESPACE} {\n")
foreach(item IN LISTS INPUTS)
  string(REPLACE "=" ";" pair "${item}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ "${file}" content)
  string(FIND "${content}" ")${delimiter}\"" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${file} holds the delimiter ${delimiter}")
  endif()
  string(APPEND text "extern const char ${name}[];\nconst char ${name}[] = R\"${delimiter}(${content})${delimiter}\";\n")
endforeach()
string(APPEND text "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
