#include "platform/terminal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

namespace platform {

bool IsTerminal(int fd)
{
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

} // namespace platform
