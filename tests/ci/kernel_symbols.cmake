# That no kernel file defines for the linker anything but its Kernel
# (ci/kernel_symbols.sh), in every build of the program, with the build's own
# toolchain: checked on the program's objects as this build makes them, and
# built once more without optimisation, as in a debug build, where every
# inline function and template instantiation a file uses is kept, whatever
# this build inlines. Beside it, the test that the check sees that fault: a
# kernel built with one shared std::min forced in.
#
# Included by the top CMakeLists.txt once xoxcore and xox are defined: its
# directory gives the kernel files their instructions, which the copies here
# then keep.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# A copy of some of xox's files, built as xoxcore builds them but unoptimised,
# and without the sanitizers of a sanitized build, whose own symbols (an
# ODR indicator beside each global) are not the program's; left out of the
# compile commands that clang-tidy reads.
function(add_unoptimised_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:xoxcore,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:xoxcore,COMPILE_DEFINITIONS>)
  target_compile_options(${name} PRIVATE -O0 -fno-sanitize=all)
  # The sources are linted once, as the program builds them.
  set_target_properties(${name} PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
endfunction()

get_target_property(program_files xoxcore SOURCES)
get_target_property(entry_files xox SOURCES)
list(APPEND program_files ${entry_files})
list(REMOVE_ITEM program_files ${vector_kernel_files})
add_unoptimised_objects(kernel_objects_unoptimised ${vector_kernel_files})
add_unoptimised_objects(program_objects_unoptimised ${program_files})

add_test(NAME ci.kernel_symbols
  COMMAND bash ${PROJECT_SOURCE_DIR}/ci/kernel_symbols.sh --nm ${CMAKE_NM}
          $<TARGET_OBJECTS:kernel_objects_unoptimised>
          --others $<TARGET_OBJECTS:program_objects_unoptimised>
  COMMAND_EXPAND_LISTS)
# And the objects the program is linked from, as this build made them.
set(kernel_object_pattern "/kernel_[A-Za-z0-9]+[.]cpp[.]o(bj)?$")
add_test(NAME ci.kernel_symbols_as_built
  COMMAND bash ${PROJECT_SOURCE_DIR}/ci/kernel_symbols.sh --nm ${CMAKE_NM}
          "$<FILTER:$<TARGET_OBJECTS:xoxcore>,INCLUDE,${kernel_object_pattern}>"
          --others "$<FILTER:$<TARGET_OBJECTS:xoxcore>,EXCLUDE,${kernel_object_pattern}>"
          $<TARGET_OBJECTS:xox>
  COMMAND_EXPAND_LISTS)

# The faults: the AVX2 kernel with an inline function forced in that keeps
# std::min<std::size_t>; another object keeping the same; another object
# defining the AVX2 kernel's Kernel too; an object that would be a kernel's
# without its Kernel. The program's sources stay as they are.
add_unoptimised_objects(kernel_with_shared_min src/translation/kernel_avx2.cpp)
target_compile_options(kernel_with_shared_min PRIVATE
  -include ${CMAKE_CURRENT_LIST_DIR}/shared_min.h)
add_unoptimised_objects(kernel_symbols_elsewhere
  ${CMAKE_CURRENT_LIST_DIR}/shared_min_elsewhere.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avx2_kernel_elsewhere.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nothing_defined.cpp)

# What the test is given, one object a line, each after the name of its set.
set(objects_list ${CMAKE_BINARY_DIR}/kernel_symbols_objects.txt)
file(GENERATE OUTPUT ${objects_list} CONTENT
"kernels $<JOIN:$<TARGET_OBJECTS:kernel_objects_unoptimised>,\nkernels >
program $<JOIN:$<TARGET_OBJECTS:program_objects_unoptimised>,\nprogram >
faulty $<JOIN:$<TARGET_OBJECTS:kernel_with_shared_min>,\nfaulty >
elsewhere $<JOIN:$<TARGET_OBJECTS:kernel_symbols_elsewhere>,\nelsewhere >
")
add_test(NAME ci.test_kernel_symbols
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_kernel_symbols
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(ci.test_kernel_symbols PROPERTIES
  ENVIRONMENT "NM=${CMAKE_NM};KERNEL_SYMBOLS_OBJECTS=${objects_list}")
