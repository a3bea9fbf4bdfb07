// The connection sequence as a unit of its own: once per run, decide which instrument the
// program drives. It is built from stages that can each be tried alone (identification of
// one candidate, the choice among the qualifying names, the slot read, the driver's
// init); RunConnection puts them together, tells the operator why whenever it gives up,
// and returns what it decided for the application to adopt. Each stage that fails also
// writes one diagnostic line (before its box) with what the box leaves out: the files
// tried and the loader's reasons, the VISA or driver status and its text, the resource.
#pragma once

#include "base/command_line.h"
#include "instrument/instrument.h"
#include "instrument/shared_library.h"
#include "visa.h"
#include "visa_loader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The eight VISA entry points the search calls, in the order they are checked; viStatusDesc
/// only explains a failed call and may be missing.
const VisaEntryPoints& SearchVisaEntryPoints();

/// @brief A VISA library loaded for the connection, its entry points bound once, by the
/// loader that found it. No library: not found.
struct CLoadedVisa {
    std::unique_ptr<CSharedLibrary> library;
    CVisaFunctions fn;
};

/// VISA's entry points in a library loaded some other way (the one binding function, with
/// the library's own lookup).
CVisaFunctions BindVisa(CSharedLibrary& library);

/// @brief Loads the VISA library and the instrument driver for the connection sequence.
class CLibraryLoader {
public:
    virtual ~CLibraryLoader() = default;
    virtual CLoadedVisa LoadVisa() = 0;
    virtual std::unique_ptr<CSharedLibrary> LoadDriver() = 0;
    /// Why the last load that gave null failed: each file tried, with the loader's reason
    /// or the entry point it lacks. Empty when the loader cannot tell.
    virtual std::string LastProblem() const { return {}; }
};

/// Environment variable that names the VISA library file to use instead of the search.
constexpr const char* kVisaLibraryVariable = kVisaLibraryEnvironment; // the driver's too

/// The installation's way: VISA as named by SFP_VISA_LIBRARY, else "libvisa.so" through the
/// system's library search, else the versioned names vendor installations use, the first
/// that has every entry point the program and its driver call (the driver's own finder,
/// so both take the same file); the driver as libmtq2718_32.so (mtq2718_32.dll on Windows)
/// from the installation's own library folder beside the program, else through the same
/// search.
std::unique_ptr<CLibraryLoader> MakeSystemLibraryLoader();

/// The resource name as the panel shows it: upper case, cut before "::INSTR" when that
/// stands at a position above 0 and below 100.
std::string PanelResourceName(const std::string& name);

/// The identification reply qualifies: at least the 21 characters of the identification
/// text were received, and they match it exactly.
bool IdentificationMatches(const char* reply, std::size_t received);

// ---- the stages

/// Identification of one candidate found by the search: open it, read its interface type,
/// and ask a GPIB instrument "*IDN?" or check a VXI one's manufacturer and model code
/// (without identification every resource that opens qualifies). The session is closed
/// again in any case; a candidate that fails any step does not qualify.
bool IdentifyCandidate(const CVisaFunctions& visa, ViSession rm, const char* description,
                       bool noIdentification);

/// @brief Which qualifying name the program takes, or that the operator must choose.
struct CCandidateChoice {
    bool askOperator = true;
    std::size_t index = 0; // the name taken when the operator is not asked
    bool operator==(const CCandidateChoice&) const = default;
};

/// The choice among the qualifying names, in the order found: the only one, else the only
/// one whose name holds "VXI"; the operator chooses otherwise, and always without
/// identification. Nothing but the names decides it.
CCandidateChoice ChooseCandidate(const std::vector<std::string>& names, bool noIdentification);

/// The VXI slot of the chosen resource: the low 16 bits of its slot attribute, -1 when it
/// cannot be opened or the attribute cannot be read.
std::int32_t ReadSlot(const CVisaFunctions& visa, ViSession rm, const std::string& name);

/// The driver's init on the chosen name (with the reset flag) and its 12 s time-out: the
/// live instrument, which takes the driver library. Null once the operator has been told
/// why (the init failed, or the library lacks an entry point), with a diagnostic line
/// naming the resource and the driver's status and text, or the missing entry point; the
/// library is released then.
std::unique_ptr<CInstrument> OpenDriverSession(const std::string& name, bool reset,
                                               std::unique_ptr<CSharedLibrary>& driverLibrary);

// ---- the whole sequence

/// @brief What the connection decided.
struct CConnectionResult {
    /// The live instrument; null: the emulated one, after the operator was told why.
    std::unique_ptr<CInstrument> instrument;
    /// The chosen instrument's VXI slot (-1 when unknown; unused without a resource).
    std::int32_t slot = -1;
    /// As the panel shows it: "Emulated" until a resource is chosen, which then keeps its
    /// name even if the driver session fails.
    std::string resourceName = "Emulated";
};

/// Loads VISA and the driver, opens the resource manager, searches and identifies (or
/// takes the name from the command line), chooses, reads the slot, opens the driver
/// session. Every failure tells the operator why, with its message, and ends without an
/// instrument; the VISA library is released before it returns.
CConnectionResult RunConnection(const CCommandLine& cmdLine, CLibraryLoader& loader);
