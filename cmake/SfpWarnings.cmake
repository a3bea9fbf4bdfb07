# Warnings on our own code; applied per target with sfp_warnings(<target>). They are errors
# with SFP_WERROR=ON, which scripts/build (our developers and CI) sets; a packager's plain
# configure gets the same warnings without failing on them.
option(SFP_WERROR "Treat warnings on our own code as errors" OFF)

function(sfp_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
        if(SFP_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wpedantic)
        if(SFP_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()
