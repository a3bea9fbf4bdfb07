// The connection sequence: once per run, decide which instrument the program drives.
// Every failure tells the operator why and ends on the emulated instrument.
#include "instrument/connection.h"

#include "app/app_state.h"
#include "app/command_line.h"
#include "instrument/driver_entries.h"
#include "instrument/live_instrument.h"
#include "app/string_table.h"
#include "app/ui_services.h"

#include <cstring>
#include <vector>

namespace {

constexpr ViUInt16 kQ2718ManufacturerId = 0x0F1E;  // 3870
constexpr ViUInt16 kQ2718ModelCode = 0x02B1;       // 689
constexpr ViInt32 kSessionTimeoutMs = 12000;
// The stored query has a line terminator, but only its first five characters go out.
constexpr char kIdentificationQuery[] = "*IDN?\n";
constexpr ViUInt32 kIdentificationQueryLength = 5;
constexpr ViUInt32 kReplySize = 100;
constexpr std::size_t kIdentificationLength = 21;
constexpr const char kSearchExpression[] = "?*INSTR";

class CSystemLoader final : public CLibraryLoader {
public:
    // The same rule as the driver's: the environment's file alone, else the platform's names.
    std::unique_ptr<CSharedLibrary> LoadVisa() override
    {
        for (const std::string& name : CVisaLibrary::Candidates()) {
            if (auto lib = LoadSharedLibrary(name)) return lib;
        }
        return nullptr;
    }
    std::unique_ptr<CSharedLibrary> LoadDriver() override { return LoadSharedLibrary(kDriverFileName); }
};

// Reads a 16-bit attribute into a 32-bit variable, as the sequence always does; only the
// low 16 bits count.
ViStatus ReadAttribute16(const CVisaEntries& visa, ViSession session, ViAttr attribute, ViUInt16& value)
{
    ViUInt32 raw = 0;
    const ViStatus status = visa.GetAttribute(session, attribute, &raw);
    value = static_cast<ViUInt16>(raw & 0xFFFFu);
    return status;
}

} // namespace

bool CVisaEntries::LookUpAll(CSharedLibrary& library)
{
    OpenDefaultRM = LookUp<decltype(OpenDefaultRM)>(library, "viOpenDefaultRM");
    FindRsrc = LookUp<decltype(FindRsrc)>(library, "viFindRsrc");
    FindNext = LookUp<decltype(FindNext)>(library, "viFindNext");
    Open = LookUp<decltype(Open)>(library, "viOpen");
    GetAttribute = LookUp<decltype(GetAttribute)>(library, "viGetAttribute");
    Write = LookUp<decltype(Write)>(library, "viWrite");
    Read = LookUp<decltype(Read)>(library, "viRead");
    Close = LookUp<decltype(Close)>(library, "viClose");
    return OpenDefaultRM && FindRsrc && FindNext && Open && GetAttribute && Write && Read && Close;
}

std::unique_ptr<CLibraryLoader> MakeSystemLibraryLoader() { return std::make_unique<CSystemLoader>(); }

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

void CSfpAppState::FallBackToEmulated(unsigned messageId)
{
    Ui().MessageBox(LoadSfpString(messageId));
    CreateNonLiveInstrument();
}

void CSfpAppState::SetLibraryLoader(std::unique_ptr<CLibraryLoader> loader) { m_pLoader = std::move(loader); }

std::int32_t CSfpAppState::ConnectInstrument()
{
    m_strResource = "Emulated";
    if (m_pInstrument) return 0;
    Ui().BeginWaitCursor();
    if (!m_pLoader) m_pLoader = MakeSystemLibraryLoader();

    std::unique_ptr<CSharedLibrary> visaLibrary = m_pLoader->LoadVisa();
    if (!visaLibrary) {
        FallBackToEmulated(IDS_NO_VISA_DLL);
        return 1;
    }
    std::unique_ptr<CSharedLibrary> driverLibrary = m_pLoader->LoadDriver();
    if (!driverLibrary) {
        FallBackToEmulated(IDS_NO_DRIVER_DLL);
        return 1;  // VISA is released on the way out
    }
    CVisaEntries visa;
    if (!visa.LookUpAll(*visaLibrary)) {
        // A library without the standard's entry points is no usable VISA.
        FallBackToEmulated(IDS_NO_VISA_DLL);
        return 1;
    }
    ViSession rm = 0;
    if (visa.OpenDefaultRM(&rm) < 0) {
        FallBackToEmulated(IDS_RM_FAILED);
        return 1;
    }

    const bool noIdentification = m_cmdLine.HasSwitch('n');
    std::string chosen;
    if (m_cmdLine.HasSwitch('a')) {
        chosen = m_cmdLine.DirectResourceName();
    } else {
        char description[VI_FIND_BUFLEN] = {};
        ViFindList list = 0;
        ViUInt32 count = 0;
        if (visa.FindRsrc(rm, kSearchExpression, &list, &count, description) < 0) {
            FallBackToEmulated(IDS_NO_INSTRUMENT);
            return 1;
        }
        std::vector<std::string> names;
        names.reserve(10);
        for (ViUInt32 i = 0; i < count; ++i) {
            // A VISA that claims more matches than it can deliver ends the walk.
            if (i > 0 && visa.FindNext(list, description) < 0) break;
            description[VI_FIND_BUFLEN - 1] = '\0';
            ViSession session = 0;
            const ViStatus opened = visa.Open(rm, description, VI_NO_LOCK, 0, &session);
            if (opened != VI_SUCCESS) {
                if (opened > 0) visa.Close(session);  // a warning still opened a session
                continue;
            }
            bool qualifies = false;
            ViUInt16 interfaceType = 0;
            if (ReadAttribute16(visa, session, VI_ATTR_INTF_TYPE, interfaceType) == VI_SUCCESS) {
                if (noIdentification) {
                    qualifies = true;
                } else if (interfaceType == VI_INTF_GPIB) {
                    ViUInt32 written = 0;
                    ViUInt32 received = 0;
                    char reply[kReplySize] = {};
                    if (visa.Write(session, reinterpret_cast<ViConstBuf>(kIdentificationQuery),
                                   kIdentificationQueryLength, &written) >= 0 &&
                        visa.Read(session, reinterpret_cast<ViPBuf>(reply), kReplySize, &received) >= 0) {
                        qualifies = IdentificationMatches(reply, std::min<std::size_t>(received, kReplySize));
                    }
                } else if (interfaceType == VI_INTF_VXI || interfaceType == VI_INTF_GPIB_VXI) {
                    ViUInt16 manufacturer = 0;
                    ViUInt16 model = 0;
                    qualifies = ReadAttribute16(visa, session, VI_ATTR_MANF_ID, manufacturer) == VI_SUCCESS &&
                                ReadAttribute16(visa, session, VI_ATTR_MODEL_CODE, model) == VI_SUCCESS &&
                                model == kQ2718ModelCode && manufacturer == kQ2718ManufacturerId;
                }
            }
            if (qualifies) names.emplace_back(description);
            visa.Close(session);
        }
        if (names.empty()) {
            FallBackToEmulated(IDS_NO_INSTRUMENT);
            return 1;
        }
        std::size_t vxiNames = 0;
        const std::string* vxiName = nullptr;
        for (const std::string& n : names) {
            if (n.find("VXI") != std::string::npos) ++vxiNames, vxiName = &n;
        }
        if (names.size() == 1 && !noIdentification) {
            chosen = names.front();
        } else if (vxiNames == 1 && !noIdentification) {
            chosen = *vxiName;
        } else {
            const int choice = Ui().ChooseInstrument(names);
            if (choice < 0 || static_cast<std::size_t>(choice) >= names.size()) {
                FallBackToEmulated(IDS_CANCEL_NON_LIVE);
                return 1;
            }
            chosen = names[static_cast<std::size_t>(choice)];
        }
    }

    // The slot of the chosen instrument, and its name for the panel.
    ViSession session = 0;
    if (visa.Open(rm, chosen.c_str(), VI_NO_LOCK, 0, &session) < 0) {
        m_nSlot = -1;
    } else {
        ViUInt16 slot = 0;
        m_nSlot = ReadAttribute16(visa, session, VI_ATTR_SLOT, slot) < 0 ? -1 : slot;
        visa.Close(session);
    }
    m_strResource = PanelResourceName(chosen);
    InitDriver(chosen, driverLibrary);
    return 1;
}

void CSfpAppState::InitDriver(const std::string& name, std::unique_ptr<CSharedLibrary>& driverLibrary)
{
    const auto init = LookUp<drv::InitFn>(*driverLibrary, "mtq2718_init");
    const auto timeOut = LookUp<drv::TimeOutFn>(*driverLibrary, "mtq2718_timeOut");
    const ViBoolean reset = m_cmdLine.HasSwitch('r') ? VI_TRUE : VI_FALSE;
    std::vector<char> resource(name.begin(), name.end());
    resource.push_back('\0');
    ViSession session = 0;
    if (init == nullptr || timeOut == nullptr || init(resource.data(), VI_FALSE, reset, &session) < 0) {
        FallBackToEmulated(IDS_INIT_FAILED);
        driverLibrary.reset();
        return;
    }
    m_crStatus = kLiveStatusColor;
    timeOut(session, kSessionTimeoutMs);
    try {
        m_pInstrument = std::make_unique<CLiveInstrument>(session, driverLibrary);
    } catch (const CUserException&) {
        FallBackToEmulated(IDS_BAD_DRIVER);
        driverLibrary.reset();
        return;
    }
    Ui().EndWaitCursor();
}
