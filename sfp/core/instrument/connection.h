// Where the connection sequence gets its two libraries, and the VISA entry points it uses.
#pragma once

#include "instrument/shared_library.h"
#include "visa.h"
#include "visa_loader.h"

#include <memory>
#include <string>

/// @brief The eight VISA entry points of the instrument search, looked up by name.
struct CVisaEntries {
    decltype(&viOpenDefaultRM) OpenDefaultRM = nullptr;
    decltype(&viFindRsrc) FindRsrc = nullptr;
    decltype(&viFindNext) FindNext = nullptr;
    decltype(&viOpen) Open = nullptr;
    decltype(&viGetAttribute) GetAttribute = nullptr;
    decltype(&viWrite) Write = nullptr;
    decltype(&viRead) Read = nullptr;
    decltype(&viClose) Close = nullptr;

    /// Looks the eight up in order; false when one is missing.
    bool LookUpAll(CSharedLibrary& library);
};

/// @brief Loads the VISA library and the instrument driver for the connection sequence.
class CLibraryLoader {
public:
    virtual ~CLibraryLoader() = default;
    virtual std::unique_ptr<CSharedLibrary> LoadVisa() = 0;
    virtual std::unique_ptr<CSharedLibrary> LoadDriver() = 0;
};

/// Environment variable that names the VISA library file to use instead of the search.
constexpr const char* kVisaLibraryVariable = kVisaLibraryEnvironment;  // the driver's too

/// The installation's way: VISA as named by SFP_VISA_LIBRARY, else "libvisa.so" through the
/// system's library search, else the versioned names vendor installations use; the
/// driver as libmtq2718_32.so (mtq2718_32.dll on Windows) through the same search.
std::unique_ptr<CLibraryLoader> MakeSystemLibraryLoader();

/// The resource name as the panel shows it: upper case, cut before "::INSTR" when that
/// stands at a position above 0 and below 100.
std::string PanelResourceName(const std::string& name);

/// The identification reply qualifies: at least the 21 characters of the identification
/// text were received, and they match it exactly.
bool IdentificationMatches(const char* reply, std::size_t received);
