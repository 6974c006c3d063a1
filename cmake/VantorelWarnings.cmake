# Compiler settings every Vantorel target gets through vantorel_target_defaults().
#
# The engine's formulas are checked to the last bit against reference values, so
# floating-point contraction (fused multiply-add) is switched off explicitly and no
# option that relaxes IEEE semantics (-ffast-math, -march=native) may be added here.
function(vantorel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -ffp-contract=off)
  if(VANTOREL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
