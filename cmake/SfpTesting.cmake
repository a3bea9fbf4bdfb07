# Test helpers.
include(GoogleTest)

# sfp_add_gtest(<target>): toolkit-free test binary, each test its own ctest entry.
function(sfp_add_gtest target)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endfunction()

# sfp_add_gui_gtest(<target>): GUI tests share one X display (ctest itself runs under
# scripts/desktop), so they must never run at the same time.
# sfp_add_gui_gtest(<target> [ENVIRONMENT "VAR=value"...])
function(sfp_add_gui_gtest target)
    cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
    set(props TIMEOUT 120 RESOURCE_LOCK x_display LABELS gui)
    if(ARG_ENVIRONMENT)
        list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
endfunction()
