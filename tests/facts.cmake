# Runs the facts program, through RUNNER when one is named, and keeps what it
# prints in OUTPUT, which is left absent if it fails:
#   cmake -DPROGRAM=xox_facts [-DRUNNER=wine] -DOUTPUT=xox_facts.json -P facts.cmake
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${RUNNER} ${PROGRAM} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
