# A segment given to two parts of the programs, or a part without a segment
# of its own, must not build: the registry (console/error_segments.h) is
# compiled as it is, which must pass, and with each of those faults put in,
# which must fail.
# Run with -DCXX=<compiler> -DHEADER=<error_segments.h> -DSCRATCH_DIR=<dir>.
file(REMOVE_RECURSE ${SCRATCH_DIR})
file(READ ${HEADER} registry)

function(expect description from to outcome)
  string(FIND "${registry}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${description}: `${from}` is not in ${HEADER}")
  endif()
  string(REPLACE "${from}" "${to}" changed "${registry}")
  file(REMOVE_RECURSE ${SCRATCH_DIR})
  file(WRITE ${SCRATCH_DIR}/error_segments.h "${changed}")
  file(WRITE ${SCRATCH_DIR}/probe.cpp "#include \"error_segments.h\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SCRATCH_DIR} ${SCRATCH_DIR}/probe.cpp
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  file(REMOVE_RECURSE ${SCRATCH_DIR})
  if(outcome STREQUAL "compiles" AND NOT status EQUAL 0)
    message(FATAL_ERROR "${description} does not compile:\n${errors}")
  elseif(outcome STREQUAL "fails" AND status EQUAL 0)
    message(FATAL_ERROR "${description} compiled")
  endif()
endfunction()

expect("the registry as it is" "#pragma once" "#pragma once" compiles)
expect("a value given twice" "{ErrorSegment::FilePager, 0x0002}" "{ErrorSegment::FilePager, 0x0003}" fails)
expect("a segment without a row" "    Count " "    Unlisted,\n    Count " fails)
expect("the rows out of order" "{ErrorSegment::FilePager, 0x0002},\n    {ErrorSegment::Console, 0x0003},"
       "{ErrorSegment::Console, 0x0003},\n    {ErrorSegment::FilePager, 0x0002}," fails)
