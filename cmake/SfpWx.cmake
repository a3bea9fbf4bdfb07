# CMake's FindwxWidgets gives variables, not a target: wrap them in one.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base html adv)
add_library(sfp_wx INTERFACE)
target_include_directories(sfp_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(sfp_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(sfp_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(sfp_wx INTERFACE ${wxWidgets_LIBRARIES})
