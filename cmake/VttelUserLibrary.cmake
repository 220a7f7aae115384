# vttel_unsanitized(TARGET): TARGET built without the sanitizers of the build
# (a user's library is not instrumented, nor is what only loads one).
function(vttel_unsanitized name)
  get_target_property(options ${name} COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "sanitize")
  set_target_properties(${name} PROPERTIES COMPILE_OPTIONS "${options}" LINK_OPTIONS "")
endfunction()

# vttel_user_library(NAME SOURCE...): a shared library as an operator builds
# one for scripts to load ("DllLoad("), against include/vttel_extcall.h: no
# sanitizers (a user's library is not instrumented) and no GNU unique
# symbols (so that it unloads when the last line frees it).
function(vttel_user_library name)
  add_library(${name} SHARED ${ARGN})
  vttel_unsanitized(${name})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
  endif()
endfunction()

# vttel_library_trial_beside(TARGET): the trial program of library loads
# (vttel-libtrial, platform/library_trial.h), which a program looks for in
# the folder of its own file, copied into the folder TARGET is built in
# (the current binary folder, not the trial program's own) whenever TARGET
# is built.
function(vttel_library_trial_beside target)
  file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  string(MAKE_C_IDENTIFIER "vttel_libtrial_in_${folder}" copy_target)
  if(NOT TARGET ${copy_target})
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/vttel-libtrial)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vttel-libtrial> ${copy}
      DEPENDS vttel-libtrial VERBATIM)
    add_custom_target(${copy_target} DEPENDS ${copy})
  endif()
  add_dependencies(${target} ${copy_target})
endfunction()
