# cmake -DVANTOREL_SOURCE_DIR=<tree> -DWORK_DIR=<folder> -P FloatingPointCheck.cmake
# Configures FloatingPointProject and requires the floating-point check to fail it,
# naming exactly the targets and the source file that break the rule.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${VANTOREL_SOURCE_DIR}/tests/cmake/FloatingPointProject" -B "${WORK_DIR}"
          -DVANTOREL_SOURCE_DIR=${VANTOREL_SOURCE_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check let a project with contracted floating point through:\n${output}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
foreach(expected IN ITEMS
    "target lostTheFlag is built without -ffp-contract=off"
    "target relaxedTarget asks for -ffast-math"
    "of target fusedSource asks for -ffp-contract=fast")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${output}")
  endif()
endforeach()
string(FIND "${output}" "keepsTheRule" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check named a target that keeps the rule:\n${output}")
endif()
