// The driver tests' main: the environment the program would meet, also when the binary is
// started by hand rather than by ctest (which sets the same).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "platform/child_process.h"
#include "visa_loader.h"

int main(int argc, char** argv)
{
#if !defined(_WIN32)
    // Our libvisa.so found through the system's library search, as an installation has it.
    // The loader reads the search path only at start-up: start again with it set. (On
    // Windows, visa32.dll beside the test program is found first, as beside the panel.)
    std::string error;
    if (void* visa = visa_loader_os::Open("libvisa.so", error)) {
        visa_loader_os::Close(visa);
    } else if (std::getenv("DRIVER_TESTS_RESTARTED") == nullptr) {
        const char* old = std::getenv("LD_LIBRARY_PATH");
        std::string path = VISA_LIBRARY_DIR;
        if (old != nullptr && *old != '\0') path += std::string(":") + old;
        setenv("LD_LIBRARY_PATH", path.c_str(), 1);
        setenv("DRIVER_TESTS_RESTARTED", "1", 1);
        execv("/proc/self/exe", argv);
    }
#endif
    // The resources the tests meet (read when the first resource manager opens).
    const char* config = std::getenv("SIMVISA_CONFIG");
    if (config == nullptr || *config == '\0')
        platform::SetEnvironment("SIMVISA_CONFIG", DRIVER_TEST_CONFIG);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
