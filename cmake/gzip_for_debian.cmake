# Compresses INPUT into OUTPUT as Debian's policy asks (gzip -9n): the best
# compression, and neither the file's name nor its time stored, so that the
# same text always gives the same bytes. Run as cmake -DINPUT=... -DOUTPUT=... -P.
execute_process(COMMAND gzip -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
