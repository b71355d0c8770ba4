# Halide pipelines of the library, compiled ahead of time.
#
# src/arith/halide holds one generator per operation; each builds the aligned
# and the UnAlign variant of its pipeline. The pipelines are generated for
# explicit x86-64 targets without runtime, assertions or bounds queries, and
# share one Halide runtime. Both library targets link them; liborvik.so
# exports none of their symbols nor the runtime's (--exclude-libs), only the
# hand-written entries that orvik_objects compiles.
find_package(Halide 14 REQUIRED)

add_subdirectory(${PROJECT_SOURCE_DIR}/src/arith/halide ${PROJECT_BINARY_DIR}/halide)

target_sources(orvik_objects PRIVATE ${PROJECT_SOURCE_DIR}/src/arith/halide/orvikHalideEntries.cpp)
target_include_directories(orvik_objects PRIVATE ${PROJECT_BINARY_DIR}/halide)
target_link_libraries(orvik_objects PRIVATE Halide::Runtime)
add_dependencies(orvik_objects ${ORVIK_HALIDE_PIPELINES})

target_link_libraries(orvik PRIVATE ${ORVIK_HALIDE_PIPELINES} orvik_halide_runtime)
target_link_libraries(orvik_internal PUBLIC ${ORVIK_HALIDE_PIPELINES} orvik_halide_runtime)
