# The header-only libraries the cross build borrows from the host: each is
# linked (not copied) into one folder of the build tree, so the cross compiler
# sees those headers and nothing else of /usr/include.
function(kelp_host_header_dir out)
  set(dir ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${dir})
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS ${dir}/${name})
      file(CREATE_LINK /usr/include/${name} ${dir}/${name} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()
