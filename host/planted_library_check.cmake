# A library planted in the folder the program starts from is not loaded: a copy of PLANTED named
# as each library of `app` is put in an empty folder, and the program, started there without a
# display, still reaches its own early exit ("no display ...", 1) instead of a loader error.
# The program's own libraries are left out: its build-tree search path ends in the empty entry
# CMake leaves for the install step, which is the working folder.
# cmake -DPROGRAM=... -DLIBRARY=libapp.so -DPLANTED=... -DFOLDER=... -P planted_library_check.cmake
cmake_policy(VERSION 3.20)
find_program(READELF readelf REQUIRED)
function(needed_of file out)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf -d ${file} failed")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" entries "${dynamic}")
  set(names)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()
needed_of(${LIBRARY} needed)
needed_of(${PROGRAM} own)
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
set(planted 0)
foreach(name IN LISTS needed)
  if(name IN_LIST own)
    continue()
  endif()
  file(COPY_FILE ${PLANTED} ${FOLDER}/${name})
  math(EXPR planted "${planted} + 1")
endforeach()
if(planted LESS 5)
  message(FATAL_ERROR "only ${planted} libraries of ${LIBRARY} to plant: ${needed}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
    --unset=LD_LIBRARY_PATH ${PROGRAM}
  WORKING_DIRECTORY ${FOLDER} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${FOLDER})
if(NOT rc EQUAL 1 OR NOT err MATCHES "no display to open the window on")
  message(FATAL_ERROR "with ${planted} libraries planted in its folder the program ended with ${rc}: ${err}")
endif()
