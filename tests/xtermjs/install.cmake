# Installs the xterm.js harness's npm packages into PREFIX from the lockfile
# in SOURCE_DIR (cmake -DSOURCE_DIR=... -DPREFIX=... -P install.cmake). Where
# node or npm is missing, or npm cannot reach its registry, it says why in
# PREFIX/unavailable, and the tests skip with that reason; any other failure
# of the install fails. An install from the same lockfile is kept.
file(MAKE_DIRECTORY "${PREFIX}")
file(REMOVE "${PREFIX}/unavailable")

find_program(NODE node)
find_program(NPM npm)
if(NOT NODE OR NOT NPM)
  file(WRITE "${PREFIX}/unavailable" "node or npm is not installed")
  message(STATUS "node or npm is not installed: the xterm.js tests will be skipped")
  return()
endif()

set(stamp "${PREFIX}/installed-from.json")
file(READ "${SOURCE_DIR}/package-lock.json" lock)
file(READ "${SOURCE_DIR}/package.json" manifest)
set(wanted "${manifest}${lock}")
if(EXISTS "${stamp}" AND EXISTS "${PREFIX}/node_modules/node-pty/build/Release/pty.node")
  file(READ "${stamp}" installed)
  if(installed STREQUAL wanted)
    message(STATUS "the xterm.js packages are installed from this lockfile")
    return()
  endif()
endif()

file(REMOVE "${stamp}")
configure_file("${SOURCE_DIR}/package.json" "${PREFIX}/package.json" COPYONLY)
configure_file("${SOURCE_DIR}/package-lock.json" "${PREFIX}/package-lock.json" COPYONLY)
execute_process(COMMAND "${NPM}" ci --prefix "${PREFIX}" --no-audit --no-fund --fetch-retries=1
                        --fetch-retry-maxtimeout=10000
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  if(output MATCHES "ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ECONNRESET|ETIMEDOUT|ENETUNREACH|EHOSTUNREACH")
    file(WRITE "${PREFIX}/unavailable" "npm could not reach its registry to install the xterm.js packages")
    message(STATUS "npm could not reach its registry: the xterm.js tests will be skipped")
    return()
  endif()
  message(FATAL_ERROR "npm ci of the xterm.js packages failed (status ${result})")
endif()
file(WRITE "${stamp}" "${wanted}")
