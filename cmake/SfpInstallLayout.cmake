# Where an installation puts things (GNUInstallDirs), and the folders the programs look in
# relative to their own: the driver's private library folder and the program's data folder.
# Relative, so that `cmake --install --prefix ANY` and a moved installation keep working.
include(GNUInstallDirs)

if(WIN32)
    # Windows finds a program's DLLs beside it: the driver lives next to the programs.
    set(SFP_INSTALL_DRIVER_DIR ${CMAKE_INSTALL_BINDIR})
else()
    # Only our program loads the driver (by file name, at run time): a folder of its own
    # keeps it off the system's library search, where it would need a soname, a symbols
    # file and a library package of its own.
    set(SFP_INSTALL_DRIVER_DIR ${CMAKE_INSTALL_LIBDIR}/mtq2718sfp)
endif()
# The simulated VISA is libvisa.so, the name every VISA client searches for: on the
# system's search path it would hide a vendor's VISA from every program on the machine.
# Its own folder; the launcher names it through SFP_VISA_LIBRARY.
set(SFP_INSTALL_SIMVISA_DIR ${CMAKE_INSTALL_LIBDIR}/mtq2718-sim)
set(SFP_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/mtq2718sfp)
set(SFP_INSTALL_SIM_DATA_DIR ${CMAKE_INSTALL_DATADIR}/mtq2718-sim)

# "dir" as seen from the programs' folder.
function(sfp_from_bindir out dir)
    if(IS_ABSOLUTE "${dir}")
        set(full "${dir}")
    else()
        set(full "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    file(RELATIVE_PATH relative "${CMAKE_INSTALL_FULL_BINDIR}" "${full}")
    if(relative STREQUAL "")
        set(relative ".")
    endif()
    set(${out} "${relative}" PARENT_SCOPE)
endfunction()

sfp_from_bindir(SFP_DRIVER_DIR_FROM_PROGRAM ${SFP_INSTALL_DRIVER_DIR})
sfp_from_bindir(SFP_SIMVISA_DIR_FROM_PROGRAM ${SFP_INSTALL_SIMVISA_DIR})
sfp_from_bindir(SFP_DATA_DIR_FROM_PROGRAM ${SFP_INSTALL_DATA_DIR})

add_library(sfp_install_layout INTERFACE)
target_compile_definitions(sfp_install_layout INTERFACE
    SFP_DRIVER_DIR_FROM_PROGRAM="${SFP_DRIVER_DIR_FROM_PROGRAM}"
    SFP_DATA_DIR_FROM_PROGRAM="${SFP_DATA_DIR_FROM_PROGRAM}")
