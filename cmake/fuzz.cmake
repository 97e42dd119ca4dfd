# libFuzzer builds with AddressSanitizer and UndefinedBehaviorSanitizer (clang only).
#   drelk_fuzzed_library(NAME SOURCES...): an instrumented copy of the code a target reaches.
#   drelk_fuzz_target(NAME LIBRARY): NAME.cpp as a fuzzer linked against LIBRARY.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "the fuzzers need clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()
set(drelk_fuzz_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -g)

function(drelk_fuzzed_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${DRELK_ROOT})
  target_compile_options(${name} PRIVATE ${drelk_fuzz_flags} -fsanitize=fuzzer-no-link)
endfunction()

function(drelk_fuzz_target name library)
  add_executable(${name} ${name}.cpp)
  target_compile_options(${name} PRIVATE ${drelk_fuzz_flags} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE ${drelk_fuzz_flags} -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${library})
endfunction()
