# Run by CPack on the packages' staged files, after stripping and before packing: removes
# the compiler's .comment section from every ELF file, as Debian's own tools do (nothing
# at run time reads it; lintian notes each binary that keeps one).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND "${CPACK_SFP_OBJCOPY}" --remove-section=.comment "${file}"
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${CPACK_SFP_OBJCOPY} could not remove .comment from ${file}")
        endif()
    endif()
endforeach()
