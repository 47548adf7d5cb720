# Fails when an object file of the line scan's kernels defines a symbol the
# linker may share with other files (weak or unique: a C++ inline function
# or template that was not inlined). Each kernel file is built for its own
# processor; a shared copy might be the one built for a newer processor and
# run on an older one, so each must keep its code to itself.
#   cmake -DNM=nm -DOBJECTS="a.o|b.o" -P kernel_symbols.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} --defined-only --demangle ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [uVvWw] [^\n]*" shared "${symbols}")
  if(shared)
    string(REPLACE ";" "\n  " shared "${shared}")
    message(FATAL_ERROR "${object} defines symbols the linker may share with other files:\n  ${shared}")
  endif()
  message(STATUS "${object}: keeps its code to itself")
endforeach()
