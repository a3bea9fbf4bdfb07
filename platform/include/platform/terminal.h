// Whether a standard stream is an operator's terminal (a console on Windows), for programs
// that ask questions only when someone can answer them.
#pragma once

namespace platform {

/// True when the file descriptor is a terminal. On Windows only a console counts: the
/// C runtime's _isatty also says yes to the NUL device and to printers.
bool IsTerminal(int fd);

} // namespace platform
