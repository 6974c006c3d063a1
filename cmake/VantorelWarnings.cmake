# Compiler warnings every Vantorel target gets through vantorel_target_defaults().
# Floating point is set for the whole tree, and checked, in VantorelFloatingPoint.cmake;
# no option that relaxes IEEE semantics (-ffast-math, -march=native) may be added here.
function(vantorel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VANTOREL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
