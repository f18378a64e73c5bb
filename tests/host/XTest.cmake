# ostra_x_test(NAME SCRIPT ARGS...): a test that runs SCRIPT with Debian's
# Python (which has PIL) and the given arguments; the script drives the real
# program on a virtual X server of its own through tests/host/xharness.py and
# exits 77 to report a skip. Include this file from any tests/ folder:
#   include(${CMAKE_SOURCE_DIR}/tests/host/XTest.cmake)
#   ostra_x_test(window_something ${CMAKE_CURRENT_SOURCE_DIR}/something.py $<TARGET_FILE:ostra>)
include_guard(GLOBAL)
function(ostra_x_test name script)
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS window
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/host")
endfunction()
