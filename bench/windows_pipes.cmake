# The Windows program's pipe-to-file benchmark under Wine, run by hand (see
# bench/README.md). The build makes its launcher, which names this build's
# program, Wine and Wine prefix, and checks that the script still loads.
set(benchmark_runner "${CMAKE_CROSSCOMPILING_EMULATOR}")
if(NOT benchmark_runner)
  set(benchmark_runner "${XOX_PROGRAM_RUNNER}")
endif()
if(NOT benchmark_runner MATCHES "wine")
  return()
endif()

find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(benchmark_script ${CMAKE_CURRENT_SOURCE_DIR}/bench/windows_pipes.py)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows_pipes_benchmark
  CONTENT "#!/bin/sh
# The pipe-to-file benchmark of this build's program (bench/README.md).
exec '${Python3_EXECUTABLE}' '${benchmark_script}' --xox '$<TARGET_FILE:xox>' \\
  --runner '${benchmark_runner}' --prefix '${CMAKE_BINARY_DIR}/wine-prefix' \\
  --label 'xox.exe for ${CMAKE_SYSTEM_PROCESSOR}' \"$@\"
"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_custom_command(OUTPUT windows_pipes_benchmark.checked
  COMMAND ${Python3_EXECUTABLE} ${benchmark_script} --help
  COMMAND ${CMAKE_COMMAND} -E touch windows_pipes_benchmark.checked
  DEPENDS ${benchmark_script} ${CMAKE_CURRENT_SOURCE_DIR}/bench/make_input.py
  COMMENT "Checking that the pipe-to-file benchmark loads"
  VERBATIM)
add_custom_target(windows_pipes_benchmark ALL DEPENDS windows_pipes_benchmark.checked xox)
