# A plain `cmake -S . -B build && cmake --build build` on a machine with only a
# compiler: GoogleTest and Google Benchmark hidden from the configure, both
# programs must still build, optimised (no build type given), without the
# tests. Done in SCRATCH_DIR, which is removed after.
# cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DCXX=... -DGENERATOR=... -P plain_build.cmake
file(REMOVE_RECURSE "${SCRATCH_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
          -DWARNINGS_AS_ERRORS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${SCRATCH_DIR}" --parallel 2
                  RESULT_VARIABLE result OUTPUT_VARIABLE build_output ERROR_VARIABLE build_output)
  string(APPEND output "${build_output}")
endif()
foreach(program demo/zorvik fileview/fileview)
  if(result EQUAL 0 AND NOT EXISTS "${SCRATCH_DIR}/${program}")
    set(result "no ${program}")
  endif()
endforeach()
if(result EQUAL 0)
  file(STRINGS "${SCRATCH_DIR}/CMakeCache.txt" settings REGEX "^(CMAKE_BUILD_TYPE|BUILD_TESTING):")
  if(NOT settings STREQUAL "BUILD_TESTING:BOOL=OFF;CMAKE_BUILD_TYPE:STRING=Release")
    set(result "settings ${settings}, not an optimised build without the tests")
  endif()
endif()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the plain build failed (${result}):\n${output}")
endif()
