# Warnings as errors on our own code; applied per target with sfp_warnings(<target>).
function(sfp_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wpedantic -Werror)
    endif()
endfunction()
