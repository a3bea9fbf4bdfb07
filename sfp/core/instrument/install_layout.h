// Where an installation keeps the program's own files. They are found from the running
// program's own location, so that an installation under any prefix, or a copied tree,
// works without a variable: the instrument driver in a library folder of the program's
// own (only this program loads it, so it stays off the system's library search), the
// operator's guide in the program's data folder. The folders relative to the program's
// are the build's install layout.
#pragma once

#include <string>

/// The folder holding the running program's file, symbolic links resolved; empty when the
/// operating system does not say.
std::string ProgramFolder();

/// The instrument driver as an installation keeps it for the program in programFolder;
/// empty when programFolder is.
std::string InstalledDriverFile(const std::string& programFolder);

/// The operator's guide as an installation keeps it for the program in programFolder;
/// empty when programFolder is.
std::string InstalledHelpFile(const std::string& programFolder);
