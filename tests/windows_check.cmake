# Runs the Windows check on a file with a call only POSIX has and on its portable twin: the run must fail,
# name the first file with the call, and leave the second alone.
execute_process(COMMAND ${SOURCE}/scripts/check-windows.sh ${SOURCE}/tests/data/windows/posix_call.cpp
                        ${SOURCE}/tests/data/windows/portable.cpp
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a call only POSIX has:\n${all}")
endif()
foreach(expected "--- tests/data/windows/posix_call.cpp" "fsync" "1 of 2 sources do not compile for Windows")
  string(FIND "${all}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check's report lacks \"${expected}\":\n${all}")
  endif()
endforeach()
string(FIND "${all}" "--- tests/data/windows/portable.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check refused portable code:\n${all}")
endif()
