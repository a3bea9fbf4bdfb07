// The connection sequence: once per run, decide which instrument the program drives.
// Every failure tells the operator why and ends on the emulated instrument, which the
// application creates when the result holds none.
#include "instrument/connection.h"

#include "base/string_table.h"
#include "base/ui_services.h"
#include "instrument/driver_entries.h"
#include "instrument/driver_trace.h"
#include "instrument/install_layout.h"
#include "instrument/live_instrument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr ViUInt16 kQ2718ManufacturerId = 0x0F1E; // 3870
constexpr ViUInt16 kQ2718ModelCode = 0x02B1;      // 689
constexpr ViInt32 kSessionTimeoutMs = 12000;
// The stored query has a line terminator, but only its first five characters go out.
constexpr char kIdentificationQuery[] = "*IDN?\n";
constexpr ViUInt32 kIdentificationQueryLength = 5;
constexpr ViUInt32 kReplySize = 100;
constexpr std::size_t kIdentificationLength = 21;
constexpr const char kSearchExpression[] = "?*INSTR";
// A diagnostic line names at most this many resources.
constexpr std::size_t kNamesInALine = 10;

class CSystemLoader final : public CLibraryLoader {
public:
    // The driver's finder with the driver's entry points, which include the eight of the
    // search: the driver runs on the VISA the same rule finds, so a file that either of
    // them could not use is passed over by both, and both take the same file.
    CLoadedVisa LoadVisa() override
    {
        CVisaLibrary visa;
        if (visa.Load() != VisaLoadOutcome::Loaded) {
            m_strProblem = visa.Problem();
            return {};
        }
        // The finder's own binding goes with the library.
        CLoadedVisa loaded;
        loaded.fn = visa.Fn();
        const std::string fileName = visa.FileName();
        loaded.library = AdoptSharedLibrary(visa.Detach(), fileName);
        return loaded;
    }
    // The driver an installation keeps in the program's own library folder first: it is
    // this program's, so it stays off the system's search path, and a driver found there
    // always matches the program beside it. A build tree has no such folder; there (and
    // for a program copied without it) the system's search finds the driver.
    std::unique_ptr<CSharedLibrary> LoadDriver() override
    {
        m_strProblem.clear();
        const std::string installed = InstalledDriverFile(ProgramFolder());
        for (const std::string& file : {installed, std::string(kDriverFileName)}) {
            if (file.empty()) continue;
            std::string whyNot;
            if (auto library = LoadSharedLibrary(file, &whyNot)) return library;
            if (!m_strProblem.empty()) m_strProblem += "; ";
            m_strProblem += file + ": not found (" + whyNot + ")";
        }
        return nullptr;
    }
    std::string LastProblem() const override { return m_strProblem; }

private:
    std::string m_strProblem;
};

// ---- the two verdicts on a status

// A call failed when its status is below VI_SUCCESS; a warning (above it) is a success.
bool Failed(ViStatus status) { return status < VI_SUCCESS; }

// A clean status is exactly VI_SUCCESS. Identification asks for it: a session that opened
// with a warning (say, in another access mode than asked for) or an attribute read with one
// is not the plain answer that tells a Q2718 from anything else, so the candidate is
// passed over rather than taken on doubtful facts.
bool Clean(ViStatus status) { return status == VI_SUCCESS; }

// ---- the diagnostic lines: what a box leaves out, for standard error

void Explain(const std::string& line) { Ui().Diagnostic(line); }

std::string StatusHex(ViStatus status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

// "status 0x...", with the library's text for it when it has one.
std::string WithText(ViStatus status, const ViChar* text)
{
    std::string line = "status " + StatusHex(status);
    if (text[0] != '\0') line += std::string(" (") + text + ")";
    return line;
}

std::string VisaStatusText(const CVisaFunctions& visa, ViSession session, ViStatus status)
{
    ViChar desc[256] = {};
    if (visa.StatusDesc == nullptr || Failed(visa.StatusDesc(session, status, desc)))
        desc[0] = '\0';
    desc[sizeof desc - 1] = '\0';
    return WithText(status, desc);
}

// The driver's text for a status; it needs no session for its own and VISA's statuses.
std::string DriverStatusText(CSharedLibrary& driver, ViStatus status)
{
    ViChar text[256] = {};
    const auto message = LookUp<mtq2718_error_message_fn>(driver, "mtq2718_error_message");
    if (message == nullptr || Failed(TracedDriverCall("mtq2718_error_message", message,
                                                      ViSession{VI_NULL}, status, text)))
        text[0] = '\0';
    text[sizeof text - 1] = '\0';
    return WithText(status, text);
}

std::string NameList(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < kNamesInALine; ++i)
        list += (i > 0 ? ", " : "") + names[i];
    if (names.size() > kNamesInALine)
        list += " and " + std::to_string(names.size() - kNamesInALine) + " more";
    return list;
}

std::string WithReason(const char* what, const std::string& why)
{
    return why.empty() ? std::string(what) : what + (": " + why);
}

std::string MissingEntry(const char* what, const CSharedLibrary& library, const char* entry)
{
    return std::string(what) + " " + library.FoundAs() + ": missing entry point " + entry;
}

// Reads a 16-bit attribute into a 32-bit variable, as the sequence always does; only the
// low 16 bits count.
ViStatus ReadAttribute16(const CVisaFunctions& visa, ViSession session, ViAttr attribute,
                         ViUInt16& value)
{
    ViUInt32 raw = 0;
    const ViStatus status = visa.GetAttribute(session, attribute, &raw);
    value = static_cast<ViUInt16>(raw & 0xFFFFu);
    return status;
}

bool GpibIdentifies(const CVisaFunctions& visa, ViSession session)
{
    ViUInt32 written = 0;
    ViUInt32 received = 0;
    char reply[kReplySize] = {};
    return !Failed(visa.Write(session, reinterpret_cast<ViConstBuf>(kIdentificationQuery),
                              kIdentificationQueryLength, &written)) &&
           !Failed(visa.Read(session, reinterpret_cast<ViPBuf>(reply), kReplySize, &received)) &&
           IdentificationMatches(reply, std::min<std::size_t>(received, kReplySize));
}

bool VxiIdentifies(const CVisaFunctions& visa, ViSession session)
{
    ViUInt16 manufacturer = 0;
    ViUInt16 model = 0;
    return Clean(ReadAttribute16(visa, session, VI_ATTR_MANF_ID, manufacturer)) &&
           Clean(ReadAttribute16(visa, session, VI_ATTR_MODEL_CODE, model)) &&
           model == kQ2718ModelCode && manufacturer == kQ2718ManufacturerId;
}

// The operator is told why; the result then holds no instrument.
void Tell(unsigned messageId) { Ui().MessageBox(LoadSfpString(messageId)); }

// The search path: every match of "?*INSTR" identified, then the choice. nullopt after the
// operator was told why no instrument is taken.
std::optional<std::string> SearchAndChoose(const CVisaFunctions& visa, ViSession rm,
                                           bool noIdentification)
{
    char description[VI_FIND_BUFLEN] = {};
    ViFindList list = 0;
    ViUInt32 count = 0;
    const ViStatus found = visa.FindRsrc(rm, kSearchExpression, &list, &count, description);
    if (Failed(found)) {
        Explain(std::string("viFindRsrc(\"") + kSearchExpression +
                "\") failed: " + VisaStatusText(visa, rm, found));
        Tell(IDS_NO_INSTRUMENT);
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::vector<std::string> examined;
    names.reserve(10);
    for (ViUInt32 i = 0; i < count; ++i) {
        // A VISA that claims more matches than it can deliver ends the walk.
        if (i > 0 && Failed(visa.FindNext(list, description))) break;
        description[VI_FIND_BUFLEN - 1] = '\0';
        examined.emplace_back(description);
        if (IdentifyCandidate(visa, rm, description, noIdentification))
            names.emplace_back(description);
    }
    if (names.empty()) {
        if (examined.empty()) {
            Explain(std::string("viFindRsrc(\"") + kSearchExpression + "\") found no resources");
        } else {
            Explain("none of the " + std::to_string(examined.size()) +
                    " resources found qualified as an MT Q2718: " + NameList(examined));
        }
        Tell(IDS_NO_INSTRUMENT);
        return std::nullopt;
    }
    const CCandidateChoice choice = ChooseCandidate(names, noIdentification);
    if (!choice.askOperator) return names[choice.index];
    const int chosen = Ui().ChooseInstrument(names);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= names.size()) {
        Explain("no instrument was chosen from " + NameList(names));
        Tell(IDS_CANCEL_NON_LIVE);
        return std::nullopt;
    }
    return names[static_cast<std::size_t>(chosen)];
}

} // namespace

const VisaEntryPoints& SearchVisaEntryPoints()
{
    static const VisaEntryPoints names = {"viOpenDefaultRM", "viFindRsrc", "viFindNext", "viOpen",
                                          "viGetAttribute",  "viWrite",    "viRead",     "viClose"};
    return names;
}

CVisaFunctions BindVisa(CSharedLibrary& library)
{
    return BindVisaFunctions([&library](const char* name) { return library.Symbol(name); });
}

std::unique_ptr<CLibraryLoader> MakeSystemLibraryLoader()
{
    return std::make_unique<CSystemLoader>();
}

std::string PanelResourceName(const std::string& name)
{
    std::string upper = ToUpperAscii(name);
    const std::size_t at = upper.find("::INSTR");
    if (at != std::string::npos && at > 0 && at < 100) upper.erase(at);
    return upper;
}

bool IdentificationMatches(const char* reply, std::size_t received)
{
    return received >= kIdentificationLength &&
           std::memcmp(reply, LoadSfpString(IDS_IDN_PREFIX), kIdentificationLength) == 0;
}

bool IdentifyCandidate(const CVisaFunctions& visa, ViSession rm, const char* description,
                       bool noIdentification)
{
    ViSession session = 0;
    const ViStatus opened = visa.Open(rm, description, VI_NO_LOCK, 0, &session);
    if (!Clean(opened)) {
        if (!Failed(opened)) visa.Close(session); // a warning still opened a session
        return false;
    }
    bool qualifies = false;
    ViUInt16 interfaceType = 0;
    if (Clean(ReadAttribute16(visa, session, VI_ATTR_INTF_TYPE, interfaceType))) {
        if (noIdentification) {
            qualifies = true;
        } else if (interfaceType == VI_INTF_GPIB) {
            qualifies = GpibIdentifies(visa, session);
        } else if (interfaceType == VI_INTF_VXI || interfaceType == VI_INTF_GPIB_VXI) {
            qualifies = VxiIdentifies(visa, session);
        }
    }
    visa.Close(session);
    return qualifies;
}

CCandidateChoice ChooseCandidate(const std::vector<std::string>& names, bool noIdentification)
{
    if (noIdentification || names.empty()) return {};
    if (names.size() == 1) return {false, 0};
    std::size_t vxiNames = 0;
    std::size_t vxiIndex = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].find("VXI") != std::string::npos) ++vxiNames, vxiIndex = i;
    }
    if (vxiNames == 1) return {false, vxiIndex};
    return {};
}

std::int32_t ReadSlot(const CVisaFunctions& visa, ViSession rm, const std::string& name)
{
    ViSession session = 0;
    if (Failed(visa.Open(rm, name.c_str(), VI_NO_LOCK, 0, &session))) return -1;
    ViUInt16 slot = 0;
    const std::int32_t result =
        Failed(ReadAttribute16(visa, session, VI_ATTR_SLOT, slot)) ? -1 : slot;
    visa.Close(session);
    return result;
}

std::unique_ptr<CInstrument> OpenDriverSession(const std::string& name, bool reset,
                                               std::unique_ptr<CSharedLibrary>& driverLibrary)
{
    const auto init = LookUp<mtq2718_init_fn>(*driverLibrary, "mtq2718_init");
    const auto timeOut = LookUp<mtq2718_timeOut_fn>(*driverLibrary, "mtq2718_timeOut");
    std::vector<char> resource(name.begin(), name.end());
    resource.push_back('\0');
    ViSession session = 0;
    if (init == nullptr || timeOut == nullptr) {
        Explain(MissingEntry("instrument driver", *driverLibrary,
                             init == nullptr ? "mtq2718_init" : "mtq2718_timeOut"));
        Tell(IDS_INIT_FAILED);
        driverLibrary.reset();
        return nullptr;
    }
    const ViStatus opened =
        TracedDriverCall("mtq2718_init", init, CInputText{resource.data()}, ViBoolean{VI_FALSE},
                         static_cast<ViBoolean>(reset ? VI_TRUE : VI_FALSE), &session);
    if (Failed(opened)) {
        Explain("mtq2718_init on \"" + name +
                "\" failed: " + DriverStatusText(*driverLibrary, opened));
        Tell(IDS_INIT_FAILED);
        driverLibrary.reset();
        return nullptr;
    }
    TracedDriverCall("mtq2718_timeOut", timeOut, session, kSessionTimeoutMs);
    try {
        return std::make_unique<CLiveInstrument>(session, driverLibrary);
    } catch (const CUserException&) {
        if (const char* missing = FirstMissingDriverEntry(*driverLibrary))
            Explain(MissingEntry("instrument driver", *driverLibrary, missing));
        Tell(IDS_BAD_DRIVER);
        driverLibrary.reset();
        return nullptr;
    }
}

CConnectionResult RunConnection(const CCommandLine& cmdLine, CLibraryLoader& loader)
{
    CConnectionResult result;
    const CLoadedVisa loaded = loader.LoadVisa();
    if (!loaded.library) {
        Explain(WithReason("VISA library not loaded", loader.LastProblem()));
        Tell(IDS_NO_VISA_DLL);
        return result;
    }
    std::unique_ptr<CSharedLibrary> driverLibrary = loader.LoadDriver();
    if (!driverLibrary) {
        Explain(WithReason("instrument driver not loaded", loader.LastProblem()));
        Tell(IDS_NO_DRIVER_DLL);
        return result; // VISA is released on the way out
    }
    const CVisaFunctions& visa = loaded.fn;
    if (const char* missing = FirstMissingVisaEntry(visa, SearchVisaEntryPoints())) {
        // A library without the standard's entry points is no usable VISA.
        Explain(MissingEntry("VISA library", *loaded.library, missing));
        Tell(IDS_NO_VISA_DLL);
        return result;
    }
    ViSession rm = 0;
    const ViStatus rmStatus = visa.OpenDefaultRM(&rm);
    if (Failed(rmStatus)) {
        Explain("viOpenDefaultRM failed: " + VisaStatusText(visa, VI_NULL, rmStatus));
        Tell(IDS_RM_FAILED);
        return result;
    }

    std::string chosen;
    if (cmdLine.HasSwitch('a')) {
        chosen = cmdLine.DirectResourceName();
    } else if (auto found = SearchAndChoose(visa, rm, cmdLine.HasSwitch('n'))) {
        chosen = std::move(*found);
    } else {
        return result;
    }

    result.slot = ReadSlot(visa, rm, chosen);
    result.resourceName = PanelResourceName(chosen);
    result.instrument = OpenDriverSession(chosen, cmdLine.HasSwitch('r'), driverLibrary);
    return result;
}
