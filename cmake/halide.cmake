# Halide pipelines of the library, compiled ahead of time.
#
# A family with pipelines holds their generators in src/<area>/<family>/halide/
# and lists the pipelines once, in pipelines.def there, one line a pipeline:
#   ORV_PIPELINE(Op, generator, form, argument, ...)
# (src/frame/halide/pipeline_list.h describes the fields). Every generator
# source goes into one generator executable, which takes its arguments from
# the lists; from it this file builds, for every line, the aligned variant
# orvik<Op>ZH_wmu128 (aligned=true when form is aligned) and the UnAlign
# variant orvik<Op>ZH_UnAlign_wmu128 (aligned=false), as hl_<variant>.
# src/frame/halide/entries.cpp includes the lists (orv_halide_lists.inc) and
# the generated headers (orv_halide_functions.h), both written here, and
# gives each variant its exported entries.
#
# The pipelines are generated for explicit x86-64 targets without runtime,
# assertions or bounds queries, and share one Halide runtime. Both library
# targets link them; liborvik.so exports none of their symbols nor the
# runtime's (--exclude-libs), only the entries that orvik_objects compiles.
find_package(Halide 14 REQUIRED)

block()
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(out ${PROJECT_BINARY_DIR}/halide)

  # The generator runs at build time only: no sanitizer instrumentation.
  file(GLOB_RECURSE generators CONFIGURE_DEPENDS ${src}/*/*/halide/*.cpp)
  add_executable(orvik_halide_gen ${generators})
  target_include_directories(orvik_halide_gen PRIVATE ${src})
  target_link_libraries(orvik_halide_gen PRIVATE Halide::Generator)
  target_compile_options(orvik_halide_gen PRIVATE -fno-sanitize=all)
  target_link_options(orvik_halide_gen PRIVATE -fno-sanitize=all)

  # Best first; the last is the baseline every x86-64 CPU runs. Each pipeline
  # picks the first its CPU supports, once per process.
  set(targets
    x86-64-linux-avx-avx2-avx512-avx512_skylake-f16c-fma-sse41
    x86-64-linux-avx-avx2-f16c-fma-sse41
    x86-64-linux-sse41
    x86-64-linux)

  # One runtime for every pipeline.
  add_custom_command(OUTPUT orvik_halide_runtime.o
    COMMAND orvik_halide_gen -r orvik_halide_runtime -e object -o . target=x86-64-linux
    DEPENDS orvik_halide_gen
    VERBATIM)
  add_library(orvik_halide_runtime STATIC orvik_halide_runtime.o)
  set_target_properties(orvik_halide_runtime PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(orvik_halide_runtime INTERFACE Halide::Runtime Threads::Threads ${CMAKE_DL_LIBS})

  # The pipeline variants of every list, and the two headers entries.cpp
  # includes: the lists, and the generated functions.
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${src}/*/*/halide/pipelines.def)
  set(pipelines "")
  set(list_includes "")
  set(function_includes "")
  foreach(list ${lists})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    file(RELATIVE_PATH rel ${src} ${list})
    string(APPEND list_includes "#include \"${rel}\"\n")
    file(STRINGS ${list} lines REGEX "^ORV_PIPELINE")
    foreach(line ${lines})
      if(NOT line MATCHES "^ORV_PIPELINE\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+), *(aligned|unaligned), *[a-z_]+\\(")
        message(FATAL_ERROR "${rel}: not a pipeline line: ${line}")
      endif()
      set(op ${CMAKE_MATCH_1})
      set(generator ${CMAKE_MATCH_2})
      set(form ${CMAKE_MATCH_3})
      foreach(variant wmu128 UnAlign_wmu128)
        set(name hl_orvik${op}ZH_${variant})
        if(variant STREQUAL "wmu128" AND form STREQUAL "aligned")
          set(aligned true)
        else()
          set(aligned false)
        endif()
        add_halide_library(${name} FROM orvik_halide_gen
          GENERATOR ${generator}
          FUNCTION_NAME ${name}
          USE_RUNTIME orvik_halide_runtime
          TARGETS ${targets}
          FEATURES no_asserts no_bounds_query
          PARAMS aligned=${aligned})
        list(APPEND pipelines ${name})
        string(APPEND function_includes "#include \"${name}.h\"\n")
      endforeach()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${out}/orv_halide_lists.inc CONTENT "${list_includes}" @ONLY)
  file(CONFIGURE OUTPUT ${out}/orv_halide_functions.h CONTENT "#pragma once\n${function_includes}" @ONLY)

  target_include_directories(orvik_objects PRIVATE ${out} ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(orvik_objects PRIVATE Halide::Runtime)
  add_dependencies(orvik_objects ${pipelines})

  target_link_libraries(orvik PRIVATE ${pipelines} orvik_halide_runtime)
  target_link_libraries(orvik_internal PUBLIC ${pipelines} orvik_halide_runtime)
endblock()
