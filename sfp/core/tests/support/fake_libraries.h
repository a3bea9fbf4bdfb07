// Scripted stand-ins for a VISA library and the instrument driver, served through
// CSharedLibrary, so that tests can feed the program any sequence of answers.
#pragma once

#include "instrument/connection.h"
#include "instrument/driver_entries.h"
#include "instrument/shared_library.h"

#include <map>
#include <set>
#include <string>
#include <vector>

/// One resource as the fake VISA reports it.
struct FakeResource {
    std::string name;
    ViStatus openStatus = VI_SUCCESS;
    ViUInt16 interfaceType = VI_INTF_VXI;
    ViStatus interfaceStatus = VI_SUCCESS;
    ViUInt16 manufacturer = 0x0F1E;
    ViStatus manufacturerStatus = VI_SUCCESS;
    ViUInt16 model = 0x02B1;
    ViStatus modelStatus = VI_SUCCESS;
    ViUInt32 slotRaw = 3; // all 32 bits written by the attribute read
    ViStatus slotStatus = VI_SUCCESS;
    std::string reply; // the answer to the identification query
    ViStatus writeStatus = VI_SUCCESS;
    ViStatus readStatus = VI_SUCCESS;
};

/// @brief The fake VISA's script and its record of calls ("viOpen(GPIB0::9::INSTR)", ...).
struct FakeVisa {
    ViStatus rmStatus = VI_SUCCESS;
    ViStatus findStatus = VI_SUCCESS;
    ViUInt32 claimedCount = ~0u; // ~0: the number of resources
    ViStatus findNextStatus = VI_SUCCESS;
    std::vector<FakeResource> resources;
    std::vector<std::string> calls;
    std::set<std::string> missing; // entry points the library lacks
    int openSessions = 0;
    std::vector<std::string> written;

    static FakeVisa* current;
};

/// @brief The fake driver's script and record.
struct FakeDriver {
    ViStatus initStatus = VI_SUCCESS;
    ViSession session = 77;
    std::set<std::string> missing;
    std::vector<std::string> calls;
    std::vector<std::string> lookups;
    // The instrument behind it.
    ViInt32 timeoutMs = 2000;
    ViInt32 count = 1000;
    ViReal64 period = 1e-5;
    ViReal64 range[3] = {0, 8, 8};
    ViStatus status = VI_SUCCESS;                       // what every call but error_query returns
    std::map<std::string, ViStatus> statusOf;           // per entry point, e.g. "mtq2718_range"
    std::vector<std::pair<ViInt32, std::string>> queue; // the error queue
    ViStatus errorQueryStatus = VI_SUCCESS;
    ViInt32 deliveredOverride = -1;
    ViInt16 selfTestResult = 0;
    std::string selfTestText = "Self test passed";

    static FakeDriver* current;
};

/// A library that hands out the fake functions and logs its release into log.
std::unique_ptr<CSharedLibrary> MakeFakeVisaLibrary(std::vector<std::string>& log);
std::unique_ptr<CSharedLibrary> MakeFakeDriverLibrary(std::vector<std::string>& log);

/// A loader for the connection sequence; null libraries stand for "not found".
class CFakeLoader : public CLibraryLoader {
public:
    CFakeLoader(std::vector<std::string>& log, bool haveVisa, bool haveDriver)
        : m_log(log), m_bVisa(haveVisa), m_bDriver(haveDriver)
    {
    }
    CLoadedVisa LoadVisa() override;
    std::unique_ptr<CSharedLibrary> LoadDriver() override;
    /// "visa: not found (scripted)" or "driver: not found (scripted)" after a null load.
    std::string LastProblem() const override { return m_strProblem; }

private:
    std::string m_strProblem;
    std::vector<std::string>& m_log;
    bool m_bVisa;
    bool m_bDriver;
};
