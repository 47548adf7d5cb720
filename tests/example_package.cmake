# The example program built from an installed copy of the pcconsole package,
# as a user of the library builds it: the package's `development` component
# installed into SCRATCH_DIR/prefix, every installed header compiled alone,
# then examples/ built once by CMake through find_package(pcconsole) (with
# its unit test, which is run) and once by a plain compiler call through
# `pkg-config --cflags --libs pcconsole`. The end-to-end test runs both.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH_DIR=... -DLIBDIR=... -DCXX=...
#       -DGENERATOR=... -DFLAGS=... -P example_package.cmake
set(prefix "${SCRATCH_DIR}/prefix")
set(warnings -Wall -Wextra -Wpedantic -Werror)
separate_arguments(flags UNIX_COMMAND "${FLAGS}")

# Runs a command; stops with its output when it fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
run("the install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" --component development)

file(GLOB headers RELATIVE "${prefix}/include/pcconsole" "${prefix}/include/pcconsole/*.h")
if(NOT headers)
  message(FATAL_ERROR "no headers in ${prefix}/include/pcconsole")
endif()
foreach(header ${headers})
  file(WRITE "${SCRATCH_DIR}/headers/${header}.cpp" "#include <pcconsole/${header}>\n")
  run("pcconsole/${header} alone" ${CXX} -std=c++20 ${warnings} ${flags} -I${prefix}/include -fsyntax-only
      "${SCRATCH_DIR}/headers/${header}.cpp")
endforeach()

string(JOIN " " cmake_flags ${warnings} ${flags})
run("configuring the example" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples" -B "${SCRATCH_DIR}/cmake_build"
    -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=${cmake_flags}"
    "-DCMAKE_PREFIX_PATH=${prefix}")
run("building the example by CMake" ${CMAKE_COMMAND} --build "${SCRATCH_DIR}/cmake_build" --parallel 2)
if(NOT EXISTS "${SCRATCH_DIR}/cmake_build/cafe_test")
  message(FATAL_ERROR "the example's unit test was not built (GoogleTest not found by the example's project)")
endif()
run("the example's unit test" "${SCRATCH_DIR}/cmake_build/cafe_test")

# Without pkg-config the end-to-end test skips what needs this build, and says why.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config is not installed: the example is not built through it")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig"
                        ${PKG_CONFIG} --cflags --libs pcconsole
                RESULT_VARIABLE result OUTPUT_VARIABLE pkg_config ERROR_VARIABLE pkg_config
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config found no pcconsole (${result}):\n${pkg_config}")
endif()
separate_arguments(pkg_config UNIX_COMMAND "${pkg_config}")
file(MAKE_DIRECTORY "${SCRATCH_DIR}/pkgconfig_build")
run("building the example through pkg-config" ${CXX} ${warnings} ${flags} "${SOURCE_DIR}/examples/main.cpp"
    "${SOURCE_DIR}/examples/cafe.cpp" ${pkg_config} -Wl,-rpath,${prefix}/${LIBDIR}
    -o "${SCRATCH_DIR}/pkgconfig_build/kavine")
