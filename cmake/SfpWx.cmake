# CMake's FindwxWidgets gives variables, not a target: wrap them in one.
# A cross build for Windows finds the static MSW libraries through their wx-config
# (scripts/build-windows installs them under SFP_MINGW_PREFIX).
if(CMAKE_CROSSCOMPILING AND WIN32 AND SFP_MINGW_PREFIX)
    set(wxWidgets_CONFIG_EXECUTABLE ${SFP_MINGW_PREFIX}/bin/wx-config)
    set(wxWidgets_USE_STATIC ON)
endif()
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base html adv)
add_library(sfp_wx INTERFACE)
target_include_directories(sfp_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(sfp_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(sfp_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(sfp_wx INTERFACE ${wxWidgets_LIBRARIES})
# The resource compiler finds wxWidgets' own resources (wx/msw/wx.rc) in its headers.
if(WIN32)
    foreach(dir ${wxWidgets_INCLUDE_DIRS})
        string(APPEND CMAKE_RC_FLAGS " -I${dir}")
    endforeach()
endif()
