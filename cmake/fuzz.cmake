# libFuzzer targets (ORVIK_FUZZ, clang only).
#
# Included before the library is defined: the library, the platform and the
# fuzz targets are compiled with coverage instrumentation, AddressSanitizer
# and UndefinedBehaviorSanitizer, and stop at the first report. The fuzz
# targets alone link the fuzzer's driver (-fsanitize=fuzzer); the Halide
# generator, which runs at build time, turns every sanitizer off again
# (cmake/halide.cmake), coverage included. Tests and benchmarks
# are not built.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORVIK_FUZZ needs clang (cmake --preset fuzz)")
endif()
if(ORVIK_SANITIZE OR ORVIK_TSAN)
  message(FATAL_ERROR "ORVIK_FUZZ brings its own sanitizers: turn ORVIK_SANITIZE and ORVIK_TSAN off")
endif()

set(ORVIK_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
add_compile_options(-fsanitize=fuzzer-no-link ${ORVIK_FUZZ_SANITIZERS} -fno-omit-frame-pointer)
add_link_options(${ORVIK_FUZZ_SANITIZERS})

set(ORVIK_BUILD_TESTS OFF)
set(ORVIK_BUILD_BENCH OFF)

# One target per area: fuzz/<area>.cpp with the shared kit.
function(orvik_fuzz_targets)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/kit\\.cpp$")
  foreach(source ${sources})
    get_filename_component(area ${source} NAME_WE)
    add_executable(fuzz_${area} ${PROJECT_SOURCE_DIR}/fuzz/${area}.cpp ${PROJECT_SOURCE_DIR}/fuzz/kit.cpp)
    target_include_directories(fuzz_${area} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
    target_link_libraries(fuzz_${area} PRIVATE orvik orvikplatform hwy::hwy Halide::Runtime)
    target_link_options(fuzz_${area} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()
cmake_language(DEFER CALL orvik_fuzz_targets)
