# The Windows program's benchmark under Wine, run by hand (see
# bench/README.md). The build makes the floor of the program's calls and the
# launcher that starts a program as a Windows program does (the tests use it
# too), and where Wine is found, the script's wrapper, which names this build's
# programs, Wine and Wine prefix; it checks that the script still loads.
add_executable(xox_call_floor bench/windows_call_floor.cpp)
add_executable(xox_launcher bench/windows_launcher.cpp)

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
# The Windows benchmark of this build's program (bench/README.md).
exec '${Python3_EXECUTABLE}' '${benchmark_script}' --xox '$<TARGET_FILE:xox>' \\
  --floor '$<TARGET_FILE:xox_call_floor>' --launcher '$<TARGET_FILE:xox_launcher>' \\
  --runner '${benchmark_runner}' --prefix '${CMAKE_BINARY_DIR}/wine-prefix' \\
  --label 'xox.exe for ${CMAKE_SYSTEM_PROCESSOR}' \"$@\"
"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_custom_command(OUTPUT windows_pipes_benchmark.checked
  COMMAND ${Python3_EXECUTABLE} ${benchmark_script} --help
  COMMAND ${CMAKE_COMMAND} -E touch windows_pipes_benchmark.checked
  DEPENDS ${benchmark_script} ${CMAKE_CURRENT_SOURCE_DIR}/bench/make_input.py
  COMMENT "Checking that the Windows benchmark loads"
  VERBATIM)
add_custom_target(windows_pipes_benchmark ALL
  DEPENDS windows_pipes_benchmark.checked xox xox_call_floor xox_launcher)
