cmake_minimum_required(VERSION 3.25)
# Regenerates the renderer's reference table from its script and compares it
# with the checked-in one, so that the two cannot drift apart.
#   cmake -DPYTHON=<python3> -DSCRIPT=<gen_render_cases.py> -DTABLE=<text_render_cases.h>
#         -DOUT=<scratch file> -P check_render_cases.cmake
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${OUT} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${TABLE} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${TABLE} is not what ${SCRIPT} writes: run it again and check the rows in")
endif()
