# Build conventions shared by every folder: warnings, sanitizers, ccache, mold,
# and three helpers that declare a library, its tests and its benchmarks.

find_program(OMNIX_CCACHE ccache)
if(OMNIX_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${OMNIX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${OMNIX_CCACHE})
endif()

find_program(OMNIX_MOLD mold)
if(OMNIX_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra)

option(OMNIX_TSAN "Build with ThreadSanitizer (excludes OMNIX_SANITIZE)" OFF)
if(OMNIX_TSAN AND OMNIX_SANITIZE)
  message(FATAL_ERROR "OMNIX_TSAN and OMNIX_SANITIZE cannot be combined: build them in two trees")
endif()
if(OMNIX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(OMNIX_SANITIZE)
  # A finding must fail the test, so nothing recovers.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Test and benchmark sources are mostly template instantiations (assertions,
# record codecs) whose optimisation costs three to four times their parsing;
# in the debug (test) build they are compiled without optimisation, while the
# libraries they exercise keep the build's own level. Release builds, where
# benchmarks are measured, are not affected.
function(omnix_cheap_debug target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()
# omnix_gcc12_no_restrict(<source> ...)
# GCC 12 warns -Wrestrict inside its own <string> when it inlines some string
# assignments and concatenations at -O2 and above ("accessing
# 9223372036854775810 or more bytes ... may overlap"; GCC bug 105329, a false
# positive fixed in GCC 13). Under GCC 12 the warning is switched off for
# exactly the sources of the calling folder named here, where it arises.
function(omnix_gcc12_no_restrict)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY
                 COMPILE_OPTIONS -Wno-restrict)
  endif()
endfunction()

# The fuzz targets as libFuzzer executables (scripts/fuzz.sh builds them in
# a tree of their own): every library is instrumented for coverage and runs
# under AddressSanitizer and UndefinedBehaviorSanitizer.
option(OMNIX_FUZZ "Build the fuzz targets for libFuzzer (Clang only)" OFF)
if(OMNIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OMNIX_FUZZ needs Clang (CC=clang CXX=clang++)")
  endif()
  if(OMNIX_SANITIZE OR OMNIX_TSAN)
    message(FATAL_ERROR "OMNIX_FUZZ brings its own sanitizers: build it in a tree of its own")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Every benchmark executable hangs off this target; CI builds it but never runs it.
add_custom_target(bench)

# omnix_library(<target> [SOURCES ...] [DEPS ...] [PUBLIC_DEPS ...])
# A library named after its folder (omnix_model_decimal for model/decimal).
# Without sources it becomes a header-only interface library.
function(omnix_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
  endif()
endfunction()

# omnix_test(<library> SOURCES ... [DEPS ...])
# One GoogleTest executable per library, <library>_test, registered with CTest.
function(omnix_test lib)
  if(NOT OMNIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${lib}_test)
  add_executable(${exe} ${ARG_SOURCES})
  omnix_cheap_debug(${exe})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  omnix_add_gtest_shards(${exe} ${ARG_SOURCES})
endfunction()

# Registers a GoogleTest executable with CTest as a few shards (GoogleTest's
# own sharding: shard i of n runs every n-th test), about eight tests a shard.
# One process per test would spend more on starting sanitized processes than
# on most tests; one process per executable would let its slowest tests hold
# the run. The number of tests is counted from the sources' TEST lines.
function(omnix_add_gtest_shards exe)
  set(count 0)
  foreach(src IN LISTS ARGN)
    file(STRINGS ${src} lines REGEX "^[ ]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    list(LENGTH lines n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  math(EXPR shards "(${count} + 7) / 8")
  if(shards LESS 1)
    set(shards 1)
  elseif(shards GREATER 24)
    set(shards 24)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${exe}/${i} COMMAND ${exe} --gtest_brief=1)
    set_tests_properties(${exe}/${i} PROPERTIES ENVIRONMENT
                         "TZ=UTC;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# omnix_tsan_test(<library>)
# Marks <library>_test as a concurrency test: in a ThreadSanitizer tree
# (OMNIX_TSAN) the target tsan_tests builds exactly these programs, and
# tsan_tests.txt in the build folder lists them for ./test.sh to run.
add_custom_target(tsan_tests)
set_property(GLOBAL PROPERTY OMNIX_TSAN_TESTS "")
function(omnix_tsan_test lib)
  if(NOT OMNIX_TESTS)
    return()
  endif()
  add_dependencies(tsan_tests ${lib}_test)
  set_property(GLOBAL APPEND PROPERTY OMNIX_TSAN_TESTS "$<TARGET_FILE:${lib}_test>")
endfunction()

# Called once at the end of the top-level CMakeLists.txt.
function(omnix_write_tsan_list)
  get_property(tests GLOBAL PROPERTY OMNIX_TSAN_TESTS)
  list(JOIN tests "\n" text)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tsan_tests.txt CONTENT "${text}\n")
endfunction()

# omnix_bench(<library> SOURCES ... [DEPS ...])
# A Google Benchmark executable, <library>_bench, built by the bench target only.
function(omnix_bench lib)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(exe ${lib}_bench)
  add_executable(${exe} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  omnix_cheap_debug(${exe})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} benchmark::benchmark_main)
  add_dependencies(bench ${exe})
endfunction()

# omnix_fuzz(<library> SOURCES <name>_fuzz.cpp [DEPS ...])
# A fuzz target for code that reads outside input: <name>_fuzz.cpp beside the
# code defines extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t).
# Its corpora lie beside it: fuzz/<name>/seed (small valid inputs, made from
# the tests) and fuzz/<name>/crash (inputs that once found a fault, kept as
# regression tests; a ".gitkeep" keeps the folder while it is empty).
#   - In the test build the target is linked with the replay main of lib/fuzz
#     and CTest runs it over both corpora as the test <name>_fuzz_replay.
#   - With OMNIX_FUZZ it is a libFuzzer executable, run by scripts/fuzz.sh.
# omnix_folder calls this for every *_fuzz.cpp of its folder.
function(omnix_fuzz lib)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  list(GET ARG_SOURCES 0 first)
  get_filename_component(stem ${first} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${stem})
  set(exe ${name}_fuzz)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name})
  if(OMNIX_FUZZ)
    add_executable(${exe} ${ARG_SOURCES})
    target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  elseif(OMNIX_TESTS)
    add_executable(${exe} ${ARG_SOURCES})
    target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} omnix_lib_fuzz)
    add_test(NAME ${exe}_replay COMMAND ${exe} ${corpus}/seed ${corpus}/crash)
    set_tests_properties(${exe}_replay PROPERTIES ENVIRONMENT "TZ=UTC")
  endif()
endfunction()

# omnix_folder(<target> [DEPS ...] [PUBLIC_DEPS ...] [TEST_DEPS ...] [BENCH_DEPS ...]
#              [FUZZ_DEPS ...])
# The usual case in one line: the folder's *.cpp make the library, its
# *_test.cpp the test executable, its *_bench.cpp the benchmark executable
# and each *_fuzz.cpp a fuzz target (omnix_fuzz).
function(omnix_folder target)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_DEPS;TEST_DEPS;BENCH_DEPS;FUZZ_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  set(bench_sources)
  set(fuzz_sources)
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${src})
    elseif(src MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  omnix_library(${target} SOURCES ${lib_sources} DEPS ${ARG_DEPS} PUBLIC_DEPS ${ARG_PUBLIC_DEPS})
  if(test_sources)
    omnix_test(${target} SOURCES ${test_sources} DEPS ${ARG_TEST_DEPS})
  endif()
  if(bench_sources)
    omnix_bench(${target} SOURCES ${bench_sources} DEPS ${ARG_BENCH_DEPS})
  endif()
  foreach(src IN LISTS fuzz_sources)
    omnix_fuzz(${target} SOURCES ${src} DEPS ${ARG_FUZZ_DEPS})
  endforeach()
endfunction()
