# Floating point as the engine's reference tables need it: results agree with them
# to the last bit only when no multiply and add are fused into one rounding, which
# GCC does by default wherever the target has FMA (-ffp-contract=fast). So every
# target of the project is compiled with -ffp-contract=off, set here for the whole
# source tree rather than by a helper a new target might not call, and the check
# below fails the configuration for any target, or source file, that does not end
# up with it or that asks for a relaxed mode (-ffast-math, -Ofast, another
# -ffp-contract). Included by the top-level CMakeLists.txt before any target.

add_compile_options(-ffp-contract=off)

# Options that undo -ffp-contract=off or relax IEEE semantics otherwise.
set(_vantorel_relaxed_fp_options -ffast-math -Ofast -funsafe-math-optimizations -ffp-contract=fast
    -ffp-contract=on)

# Every build-system target defined in `directory` and the folders below it.
function(_vantorel_targets_below directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _vantorel_targets_below("${subdirectory}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The first problem with `options` (a target's or a source file's compile options),
# or "" when there is none. `needsFlag`: whether the options must hold the flag.
function(_vantorel_fp_problem options needsFlag out)
  set(problem "")
  foreach(option IN LISTS _vantorel_relaxed_fp_options)
    if(option IN_LIST options)
      set(problem "asks for ${option}")
    endif()
  endforeach()
  if(problem STREQUAL "" AND needsFlag AND NOT "-ffp-contract=off" IN_LIST options)
    set(problem "is built without -ffp-contract=off")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# vantorel_require_fp_contract_off([DIRECTORY <dir>])
# Fails the configuration naming each compiled target of `dir` (default: the
# top-level source folder) and below whose options lack -ffp-contract=off, and each
# target or source file that asks for a relaxed mode. Call it after the last target.
function(vantorel_require_fp_contract_off)
  cmake_parse_arguments(ARG "" "DIRECTORY" "" ${ARGN})
  if(NOT ARG_DIRECTORY)
    set(ARG_DIRECTORY "${CMAKE_SOURCE_DIR}")
  endif()
  _vantorel_targets_below("${ARG_DIRECTORY}" targets)
  set(problems "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    _vantorel_fp_problem("${options}" TRUE problem)
    if(NOT problem STREQUAL "")
      list(APPEND problems "  target ${target} ${problem}")
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDirectory ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      # A source is named relative to its target's folder; the lookup needs it whole.
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${sourceDirectory}")
      get_source_file_property(sourceOptions "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(sourceOptions)
        _vantorel_fp_problem("${sourceOptions}" FALSE problem)
        if(NOT problem STREQUAL "")
          list(APPEND problems "  source ${source} of target ${target} ${problem}")
        endif()
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "Floating point must not be contracted or relaxed (the results are checked to the last "
                        "bit):\n${text}")
  endif()
endfunction()
