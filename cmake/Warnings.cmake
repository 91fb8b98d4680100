# Warnings for the project's own targets; generated Qt code is left alone.
function(dz_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
