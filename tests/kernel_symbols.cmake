# Fails when an object file of the line scan's kernels defines code that the
# linker may share with other files: a weak function, which is what a C++
# inline function or template becomes when it is not inlined. Each kernel
# file is built for its own processor; a shared copy might be the one built
# for a newer processor and run on an older one, so each must keep its code
# to itself. (Weak data, such as the type descriptions a sanitizer adds, has
# no instructions in it.)
#   cmake -DNM=nm -DOBJECTS="a.o|b.o" -P kernel_symbols.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} --defined-only --demangle ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* W [^\n]*" shared "${symbols}")
  if(shared)
    string(REPLACE ";" "\n  " shared "${shared}")
    message(FATAL_ERROR "${object} defines code the linker may share with other files:\n  ${shared}")
  endif()
  message(STATUS "${object}: keeps its code to itself")
endforeach()
