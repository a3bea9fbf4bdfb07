// Attributes and message-based I/O of the VISA objects.
//
// Reading follows the standard's rules for message-based sessions. A response message comes
// from the device whole, END on its last byte. viRead hands it out up to `count` bytes at a
// time and stops at the first of: the termination character (when VI_ATTR_TERMCHAR_EN is
// set; VI_SUCCESS_TERM_CHAR), the END byte (unless VI_ATTR_SUPPRESS_END_EN; VI_SUCCESS), the
// count (VI_SUCCESS_MAX_CNT; the rest stays for the next viRead). When no message arrives
// within VI_ATTR_TMO_VALUE milliseconds the read ends with VI_ERROR_TMO.
//
// Faults per command header (the resource's faults: headers:): a viWrite whose program
// message carries the header returns the header's write status (negative: nothing is
// written); the next viRead returns its read status (negative: at once, and the answer the
// device has ready by then is lost with it, so it cannot be taken for the next query's).
//
// A message once read leaves no buffer behind: after a half-megabyte answer the session
// holds no memory for it.
#include "visa_objects.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "resource_name.h"
#include "simdigitizer/digitizer.h"

namespace simvisa {
namespace {

// The project's version in VISA's layout: major in the top 12 bits, minor in the next 12,
// sub-minor in the low 8.
constexpr ViVersion kImplementationVersion =
    (ViVersion{SFP_VERSION_MAJOR} << 20) | (ViVersion{SFP_VERSION_MINOR} << 8) | SFP_VERSION_PATCH;
constexpr ViUInt16 kVisaManufacturerId = 0x3FFF;
constexpr const char* kVisaManufacturerName = "SFP simulated VISA";
constexpr ViUInt32 kBufferSize = 4096;

AttrValue Number(ViUInt64 n) { return AttrValue{n, {}}; }
AttrValue Signed16(int n) { return AttrValue{static_cast<ViUInt16>(static_cast<ViInt16>(n)), {}}; }
AttrValue Text(std::string s) { return AttrValue{0, std::move(s)}; }

bool IsBoolean(ViAttrState value) { return value == VI_TRUE || value == VI_FALSE; }

// Which interface-specific attributes a resource has follows from its name.
bool IsVxi(const ResourceEntry& e) { return e.name.vxiLogicalAddress >= 0; }
bool IsGpib(const ResourceEntry& e) { return e.name.gpibPrimary >= 0; }
bool HasHost(const ResourceEntry& e) { return !e.name.host.empty(); }
bool IsUsb(const ResourceEntry& e) { return !e.name.usbSerial.empty(); }
bool IsLanInstr(const ResourceEntry& e) { return HasHost(e) && e.name.rsrcClass == "INSTR"; }
bool IsHislip(const ResourceEntry& e) { return IsLanInstr(e) && e.name.hislip; }

// The statuses injected into the exchange of a program message: for each kind, that of the
// first header in it that has one.
HeaderStatus InjectedStatus(const ResourceFaults& faults, std::string_view message)
{
    HeaderStatus injected;
    if (faults.headerStatus.empty()) return injected;
    for (const std::string& header : simdig::MessageHeaders(message)) {
        const auto it = faults.headerStatus.find(header);
        if (it == faults.headerStatus.end()) continue;
        if (injected.writeStatus == VI_SUCCESS) injected.writeStatus = it->second.writeStatus;
        if (injected.readStatus == VI_SUCCESS) injected.readStatus = it->second.readStatus;
    }
    return injected;
}

Clock::time_point DeadlineAfter(ViUInt32 timeoutMs)
{
    if (timeoutMs == VI_TMO_INFINITE) return Clock::now() + std::chrono::hours(24 * 365 * 10);
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

// ---- every object: user data ----

ViStatus VisaObject::GetAttribute(ViAttr attr, AttrValue& value)
{
    std::lock_guard lock(m_attrMutex);
    switch (attr) {
    case VI_ATTR_USER_DATA_64:
        value = Number(m_userData);
        return VI_SUCCESS;
    case VI_ATTR_USER_DATA_32:
        value = Number(m_userData & 0xFFFFFFFFu);
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus VisaObject::SetAttribute(ViAttr attr, ViAttrState value)
{
    std::lock_guard lock(m_attrMutex);
    switch (attr) {
    case VI_ATTR_USER_DATA_64:
        m_userData = value;
        return VI_SUCCESS;
    case VI_ATTR_USER_DATA_32:
        m_userData = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// ---- resource manager ----

ViStatus RmSession::GetAttribute(ViAttr attr, AttrValue& value)
{
    {
        std::lock_guard lock(m_attrMutex);
        switch (attr) {
        case VI_ATTR_RSRC_IMPL_VERSION:
            value = Number(kImplementationVersion);
            return VI_SUCCESS;
        case VI_ATTR_RSRC_SPEC_VERSION:
            value = Number(VI_SPEC_VERSION);
            return VI_SUCCESS;
        case VI_ATTR_RSRC_MANF_NAME:
            value = Text(kVisaManufacturerName);
            return VI_SUCCESS;
        case VI_ATTR_RSRC_MANF_ID:
            value = Number(kVisaManufacturerId);
            return VI_SUCCESS;
        case VI_ATTR_RSRC_LOCK_STATE:
            value = Number(VI_NO_LOCK);
            return VI_SUCCESS;
        case VI_ATTR_TMO_VALUE:
            value = Number(m_timeout);
            return VI_SUCCESS;
        case VI_ATTR_MAX_QUEUE_LENGTH:
            value = Number(50);
            return VI_SUCCESS;
        default:
            break;
        }
    }
    return VisaObject::GetAttribute(attr, value);
}

ViStatus RmSession::SetAttribute(ViAttr attr, ViAttrState value)
{
    switch (attr) {
    case VI_ATTR_TMO_VALUE: {
        if (value > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR_STATE;
        std::lock_guard lock(m_attrMutex);
        m_timeout = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    }
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_RSRC_MANF_ID:
    case VI_ATTR_RSRC_LOCK_STATE:
    case VI_ATTR_MAX_QUEUE_LENGTH:
        return VI_ERROR_ATTR_READONLY;
    default:
        return VisaObject::SetAttribute(attr, value);
    }
}

// ---- find list ----

bool FindList::Next(std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (m_next >= m_names.size()) return false;
    name = m_names[m_next++];
    return true;
}

// ---- instrument session ----

InstrSession::InstrSession(ViObject handle, ViSession rm, std::shared_ptr<Resource> resource,
                           std::shared_ptr<DeviceLink> link)
    : VisaObject(ObjectKind::Instrument, handle, rm), m_resource(std::move(resource)),
      m_link(std::move(link))
{
}

ViStatus InstrSession::GetAttribute(ViAttr attr, AttrValue& value)
{
    const ResourceFaults& faults = m_resource->entry.faults;
    const auto fault = faults.attributeStatus.find(attr);
    if (fault != faults.attributeStatus.end() && fault->second < VI_SUCCESS) return fault->second;
    ViStatus status = GetOwnAttribute(attr, value);
    if (status == VI_ERROR_NSUP_ATTR) status = VisaObject::GetAttribute(attr, value);
    if (status == VI_SUCCESS && fault != faults.attributeStatus.end()) return fault->second;
    return status;
}

// The session's own attributes, one row each. A row's getter gives no value where the
// resource lacks the attribute (a GPIB address on a VXI device, a slot the YAML does not
// give): reading it is VI_ERROR_NSUP_ATTR, and so is writing it. A row without a setter is
// read-only. Rows run under m_attrMutex. Defined inside a member, so the lambdas may reach
// the session's fields.
const InstrSession::OwnAttribute* InstrSession::FindOwnAttribute(ViAttr attr)
{
    using Value = std::optional<AttrValue>;
    using S = InstrSession;
    using E = ResourceEntry;
    // Settable flags take VI_TRUE or VI_FALSE only.
#define SIMVISA_FLAG(field)                                                                        \
    [](S& s, ViAttrState v) -> ViStatus {                                                          \
        if (!IsBoolean(v)) return VI_ERROR_NSUP_ATTR_STATE;                                        \
        s.field = v == VI_TRUE;                                                                    \
        return VI_SUCCESS;                                                                         \
    }
    static const OwnAttribute kRows[] = {
        // generic
        {VI_ATTR_RSRC_CLASS, [](const S&, const E& e) -> Value { return Text(e.name.rsrcClass); }, nullptr},
        {VI_ATTR_RSRC_NAME, [](const S&, const E& e) -> Value { return Text(e.name.canonical); }, nullptr},
        {VI_ATTR_RSRC_IMPL_VERSION, [](const S&, const E&) -> Value { return Number(kImplementationVersion); }, nullptr},
        {VI_ATTR_RSRC_SPEC_VERSION, [](const S&, const E&) -> Value { return Number(VI_SPEC_VERSION); }, nullptr},
        {VI_ATTR_RSRC_LOCK_STATE,
         [](const S& s, const E&) -> Value { return Number(s.m_lockCount > 0 ? VI_EXCLUSIVE_LOCK : VI_NO_LOCK); },
         nullptr},
        {VI_ATTR_RSRC_MANF_NAME, [](const S&, const E&) -> Value { return Text(kVisaManufacturerName); }, nullptr},
        {VI_ATTR_RSRC_MANF_ID, [](const S&, const E&) -> Value { return Number(kVisaManufacturerId); }, nullptr},
        {VI_ATTR_INTF_TYPE, [](const S&, const E& e) -> Value { return Number(e.intfType); }, nullptr},
        {VI_ATTR_INTF_NUM, [](const S&, const E& e) -> Value { return Number(e.name.intfNum); }, nullptr},
        {VI_ATTR_INTF_INST_NAME,
         [](const S&, const E& e) -> Value {
             return Text(std::string(InterfaceKeyword(e.name.intfType)) +
                         std::to_string(e.name.intfNum) + " (simulated)");
         },
         nullptr},
        {VI_ATTR_TMO_VALUE, [](const S& s, const E&) -> Value { return Number(s.m_timeout); },
         [](S& s, ViAttrState v) -> ViStatus {
             if (v > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR_STATE;
             s.m_timeout = static_cast<ViUInt32>(v);
             return VI_SUCCESS;
         }},
        {VI_ATTR_MAX_QUEUE_LENGTH, [](const S& s, const E&) -> Value { return Number(s.m_maxQueueLength); },
         [](S& s, ViAttrState v) -> ViStatus {
             if (v < 1 || v > 0xFFFFFFFFu) return VI_ERROR_NSUP_ATTR_STATE;
             s.m_maxQueueLength = static_cast<ViUInt32>(v);
             return VI_SUCCESS;
         }},
        {VI_ATTR_TRIG_ID, [](const S&, const E&) -> Value { return Signed16(VI_TRIG_SW); },
         [](S&, ViAttrState v) -> ViStatus {
             return static_cast<ViInt16>(v) == VI_TRIG_SW ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
         }},
        // message-based I/O
        {VI_ATTR_TERMCHAR, [](const S& s, const E&) -> Value { return Number(s.m_termChar); },
         [](S& s, ViAttrState v) -> ViStatus {
             if (v > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
             s.m_termChar = static_cast<ViUInt8>(v);
             return VI_SUCCESS;
         }},
        {VI_ATTR_TERMCHAR_EN, [](const S& s, const E&) -> Value { return Number(s.m_termCharEnabled); },
         SIMVISA_FLAG(m_termCharEnabled)},
        {VI_ATTR_SEND_END_EN, [](const S& s, const E&) -> Value { return Number(s.m_sendEnd); },
         SIMVISA_FLAG(m_sendEnd)},
        {VI_ATTR_SUPPRESS_END_EN, [](const S& s, const E&) -> Value { return Number(s.m_suppressEnd); },
         SIMVISA_FLAG(m_suppressEnd)},
        {VI_ATTR_IO_PROT, [](const S& s, const E&) -> Value { return Number(s.m_ioProtocol); },
         [](S& s, ViAttrState v) -> ViStatus {
             if (v != VI_PROT_NORMAL && v != VI_PROT_4882_STRS) return VI_ERROR_NSUP_ATTR_STATE;
             s.m_ioProtocol = static_cast<ViUInt16>(v);
             return VI_SUCCESS;
         }},
        {VI_ATTR_DMA_ALLOW_EN, [](const S& s, const E&) -> Value { return Number(s.m_dmaAllowed); },
         SIMVISA_FLAG(m_dmaAllowed)},
        {VI_ATTR_FILE_APPEND_EN, [](const S& s, const E&) -> Value { return Number(s.m_fileAppend); },
         SIMVISA_FLAG(m_fileAppend)},
        {VI_ATTR_RD_BUF_OPER_MODE, [](const S&, const E&) -> Value { return Number(VI_FLUSH_DISABLE); },
         [](S&, ViAttrState v) -> ViStatus {
             return v == VI_FLUSH_DISABLE || v == VI_FLUSH_ON_ACCESS ? VI_SUCCESS
                                                                     : VI_ERROR_NSUP_ATTR_STATE;
         }},
        {VI_ATTR_WR_BUF_OPER_MODE, [](const S&, const E&) -> Value { return Number(VI_FLUSH_WHEN_FULL); },
         [](S&, ViAttrState v) -> ViStatus {
             return v == VI_FLUSH_WHEN_FULL || v == VI_FLUSH_ON_ACCESS ? VI_SUCCESS
                                                                       : VI_ERROR_NSUP_ATTR_STATE;
         }},
        {VI_ATTR_RD_BUF_SIZE, [](const S&, const E&) -> Value { return Number(kBufferSize); }, nullptr},
        {VI_ATTR_WR_BUF_SIZE, [](const S&, const E&) -> Value { return Number(kBufferSize); }, nullptr},
        {VI_ATTR_4882_COMPLIANT,
         [](const S&, const E& e) -> Value { return Number(e.device != DeviceKind::Dialogue); }, nullptr},
        // identity of the device, where the resource has one
        {VI_ATTR_MANF_ID,
         [](const S&, const E& e) -> Value {
             if (e.manufacturerId) return Number(*e.manufacturerId);
             if (e.name.usbManufacturer >= 0) return Number(static_cast<ViUInt64>(e.name.usbManufacturer));
             return std::nullopt;
         },
         nullptr},
        {VI_ATTR_MODEL_CODE,
         [](const S&, const E& e) -> Value {
             if (e.modelCode) return Number(*e.modelCode);
             if (e.name.usbModel >= 0) return Number(static_cast<ViUInt64>(e.name.usbModel));
             return std::nullopt;
         },
         nullptr},
        {VI_ATTR_SLOT, [](const S&, const E& e) -> Value { return e.slot ? Value(Number(*e.slot)) : std::nullopt; }, nullptr},
        {VI_ATTR_MANF_NAME,
         [](const S&, const E& e) -> Value { return e.manufacturerName ? Value(Text(*e.manufacturerName)) : std::nullopt; },
         nullptr},
        {VI_ATTR_MODEL_NAME,
         [](const S&, const E& e) -> Value { return e.modelName ? Value(Text(*e.modelName)) : std::nullopt; },
         nullptr},
        // VXI and GPIB-VXI
        {VI_ATTR_VXI_LA,
         [](const S&, const E& e) -> Value { return IsVxi(e) ? Value(Signed16(e.name.vxiLogicalAddress)) : std::nullopt; },
         nullptr},
        {VI_ATTR_MAINFRAME_LA, [](const S&, const E& e) -> Value { return IsVxi(e) ? Value(Signed16(0)) : std::nullopt; },
         nullptr},
        {VI_ATTR_VXI_DEV_CLASS,
         [](const S&, const E& e) -> Value { return IsVxi(e) ? Value(Number(VI_VXI_CLASS_MESSAGE)) : std::nullopt; },
         nullptr},
        {VI_ATTR_IMMEDIATE_SERV,
         [](const S&, const E& e) -> Value { return IsVxi(e) ? Value(Number(VI_FALSE)) : std::nullopt; }, nullptr},
        // GPIB
        {VI_ATTR_GPIB_PRIMARY_ADDR,
         [](const S&, const E& e) -> Value {
             return IsGpib(e) ? Value(Number(static_cast<ViUInt64>(e.name.gpibPrimary))) : std::nullopt;
         },
         nullptr},
        {VI_ATTR_GPIB_SECONDARY_ADDR,
         [](const S&, const E& e) -> Value {
             if (!IsGpib(e)) return std::nullopt;
             return Number(e.name.gpibSecondary < 0 ? VI_NO_SEC_ADDR : e.name.gpibSecondary);
         },
         nullptr},
        {VI_ATTR_GPIB_READDR_EN,
         [](const S& s, const E& e) -> Value { return IsGpib(e) ? Value(Number(s.m_gpibReaddress)) : std::nullopt; },
         SIMVISA_FLAG(m_gpibReaddress)},
        {VI_ATTR_GPIB_UNADDR_EN,
         [](const S& s, const E& e) -> Value { return IsGpib(e) ? Value(Number(s.m_gpibUnaddress)) : std::nullopt; },
         SIMVISA_FLAG(m_gpibUnaddress)},
        // asserted: the controller holds REN
        {VI_ATTR_GPIB_REN_STATE, [](const S&, const E& e) -> Value { return IsGpib(e) ? Value(Signed16(1)) : std::nullopt; },
         nullptr},
        // TCPIP
        // The address is the one connected to where the connection knows it.
        {VI_ATTR_TCPIP_ADDR,
         [](const S& s, const E& e) -> Value {
             if (!HasHost(e)) return std::nullopt;
             if (auto linked = s.m_link->LinkAttribute(VI_ATTR_TCPIP_ADDR)) return linked;
             return Text(e.name.host);
         },
         nullptr},
        {VI_ATTR_TCPIP_HOSTNAME,
         [](const S&, const E& e) -> Value { return HasHost(e) ? Value(Text(e.name.host)) : std::nullopt; }, nullptr},
        // A port belongs to a socket and to HiSLIP; VXI-11's core port is the portmapper's.
        {VI_ATTR_TCPIP_PORT,
         [](const S&, const E& e) -> Value {
             if (!HasHost(e) || (IsLanInstr(e) && !e.name.hislip) || e.name.port < 0) return std::nullopt;
             return Number(static_cast<ViUInt64>(e.name.port));
         },
         nullptr},
        {VI_ATTR_TCPIP_DEVICE_NAME,
         [](const S&, const E& e) -> Value {
             return e.name.lanDevice.empty() ? std::nullopt : Value(Text(e.name.lanDevice));
         },
         nullptr},
        {VI_ATTR_TCPIP_IS_HISLIP,
         [](const S&, const E& e) -> Value { return IsLanInstr(e) ? Value(Number(e.name.hislip)) : std::nullopt; },
         nullptr},
        // HiSLIP sessions here run in synchronized mode only.
        {VI_ATTR_TCPIP_HISLIP_OVERLAP_EN,
         [](const S&, const E& e) -> Value { return IsHislip(e) ? Value(Number(VI_FALSE)) : std::nullopt; },
         [](S&, ViAttrState v) -> ViStatus { return v == VI_FALSE ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE; }},
        // What the HiSLIP connection negotiated.
        {VI_ATTR_TCPIP_HISLIP_VERSION,
         [](const S& s, const E& e) -> Value {
             return IsHislip(e) ? s.m_link->LinkAttribute(VI_ATTR_TCPIP_HISLIP_VERSION) : std::nullopt;
         },
         nullptr},
        {VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB,
         [](const S& s, const E& e) -> Value {
             return IsHislip(e) ? s.m_link->LinkAttribute(VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB) : std::nullopt;
         },
         nullptr},
        {VI_ATTR_TCPIP_NODELAY,
         [](const S& s, const E& e) -> Value { return HasHost(e) ? Value(Number(s.m_tcpNoDelay)) : std::nullopt; },
         SIMVISA_FLAG(m_tcpNoDelay)},
        {VI_ATTR_TCPIP_KEEPALIVE,
         [](const S& s, const E& e) -> Value { return HasHost(e) ? Value(Number(s.m_tcpKeepAlive)) : std::nullopt; },
         SIMVISA_FLAG(m_tcpKeepAlive)},
        // USB
        {VI_ATTR_USB_SERIAL_NUM,
         [](const S&, const E& e) -> Value { return IsUsb(e) ? Value(Text(e.name.usbSerial)) : std::nullopt; }, nullptr},
        {VI_ATTR_USB_INTFC_NUM,
         [](const S&, const E& e) -> Value {
             if (!IsUsb(e)) return std::nullopt;
             return Signed16(e.name.usbInterface < 0 ? 0 : e.name.usbInterface);
         },
         nullptr},
    };
#undef SIMVISA_FLAG
    for (const OwnAttribute& row : kRows) {
        if (row.id == attr) return &row;
    }
    return nullptr;
}

ViStatus InstrSession::GetOwnAttribute(ViAttr attr, AttrValue& value)
{
    const OwnAttribute* row = FindOwnAttribute(attr);
    if (row == nullptr) return VI_ERROR_NSUP_ATTR;
    std::lock_guard lock(m_attrMutex);
    std::optional<AttrValue> got = row->get(*this, m_resource->entry);
    if (!got) return VI_ERROR_NSUP_ATTR;
    value = std::move(*got);
    return VI_SUCCESS;
}

ViStatus InstrSession::SetAttribute(ViAttr attr, ViAttrState value)
{
    const OwnAttribute* row = FindOwnAttribute(attr);
    // Not the session's own (user data, or unknown): the object's rule decides.
    if (row == nullptr) return VisaObject::SetAttribute(attr, value);
    std::lock_guard lock(m_attrMutex);
    if (!row->get(*this, m_resource->entry)) return VI_ERROR_NSUP_ATTR;
    if (row->set == nullptr) return VI_ERROR_ATTR_READONLY;
    return row->set(*this, value);
}

ViStatus InstrSession::Read(ViByte* buf, ViUInt32 count, ViUInt32& done)
{
    done = 0;
    const ResourceFaults& faults = m_resource->entry.faults;
    if (faults.readStatus < VI_SUCCESS) return faults.readStatus;
    ViUInt32 timeout;
    ViUInt8 termChar;
    bool termEnabled, suppressEnd;
    {
        std::lock_guard lock(m_attrMutex);
        timeout = m_timeout;
        termChar = m_termChar;
        termEnabled = m_termCharEnabled;
        suppressEnd = m_suppressEnd;
    }
    std::lock_guard io(m_ioMutex);
    TakeClear();
    const Clock::time_point deadline = DeadlineAfter(timeout);
    m_link->SetReadTermChar(termEnabled ? termChar : -1);
    if (m_readFault < VI_SUCCESS) {
        std::string lost;
        m_link->Read(Clock::now(), lost);
        DropPending();
        return std::exchange(m_readFault, VI_SUCCESS);
    }
    if (count == 0) return VI_SUCCESS_MAX_CNT;
    ViStatus status = VI_SUCCESS;
    bool sawEnd = false;
    for (;;) {
        if (m_pendingPos >= m_pending.size()) {
            if (faults.noAnswer) {
                // A device that never answers: the read runs into its time-out.
                std::this_thread::sleep_until(deadline);
                return VI_ERROR_TMO;
            }
            std::string message;
            const ViStatus got = m_link->Read(deadline, message);
            if (got < VI_SUCCESS) return got;
            m_pending = std::move(message);
            m_pendingPos = 0;
        }
        bool sawTermChar = false;
        if (!termEnabled) {
            const size_t n = std::min<size_t>(count - done, m_pending.size() - m_pendingPos);
            std::memcpy(buf + done, m_pending.data() + m_pendingPos, n);
            done += static_cast<ViUInt32>(n);
            m_pendingPos += n;
        }
        while (done < count && m_pendingPos < m_pending.size()) {
            const ViByte b = static_cast<ViByte>(m_pending[m_pendingPos++]);
            buf[done++] = b;
            if (termEnabled && b == termChar) {
                sawTermChar = true;
                break;
            }
        }
        sawEnd = m_pendingPos >= m_pending.size();
        if (sawEnd) DropPending();
        if (sawTermChar) {
            status = VI_SUCCESS_TERM_CHAR;
            break;
        }
        if (sawEnd && !suppressEnd) {
            status = VI_SUCCESS;
            break;
        }
        if (done == count) {
            status = VI_SUCCESS_MAX_CNT;
            break;
        }
    }
    if (status == VI_SUCCESS && faults.readStatus > VI_SUCCESS) return faults.readStatus;
    if (sawEnd) {
        // A warning injected for this exchange goes with the read that ends the message.
        const ViStatus injected = std::exchange(m_readFault, VI_SUCCESS);
        if (status == VI_SUCCESS && injected > VI_SUCCESS) return injected;
    }
    return status;
}

ViStatus InstrSession::Write(const ViByte* buf, ViUInt32 count, ViUInt32& done)
{
    done = 0;
    const ResourceFaults& faults = m_resource->entry.faults;
    if (faults.writeStatus < VI_SUCCESS) return faults.writeStatus;
    const std::string_view bytes(reinterpret_cast<const char*>(buf), count);
    const HeaderStatus injected = InjectedStatus(faults, bytes);
    if (injected.writeStatus < VI_SUCCESS) return injected.writeStatus;
    bool sendEnd;
    {
        std::lock_guard lock(m_attrMutex);
        sendEnd = m_sendEnd;
    }
    std::lock_guard io(m_ioMutex);
    TakeClear();
    m_link->SetWriteTimeout(Timeout());
    const ViStatus status = m_link->Write(bytes, sendEnd);
    if (status < VI_SUCCESS) return status;
    done = count;
    m_readFault = injected.readStatus;
    if (faults.writeStatus > VI_SUCCESS) return faults.writeStatus;
    return injected.writeStatus > VI_SUCCESS ? injected.writeStatus : status;
}

ViStatus InstrSession::Clear()
{
    // The device first, without the session's I/O lock: a long message another thread is
    // writing stops at its next unit instead of making the clear wait for all of it.
    // What the session holds of an earlier answer goes too: now, or when a transfer that
    // another thread began meanwhile (and that holds the I/O lock) is over, before the
    // next one. Waiting for that transfer here would make the clear wait for its time-out.
    m_cleared = true;
    const ViStatus status = m_link->ClearDevice(DeadlineAfter(Timeout()));
    std::unique_lock io(m_ioMutex, std::try_to_lock);
    if (io.owns_lock()) TakeClear();
    return status;
}

void InstrSession::TakeClear()
{
    if (!m_cleared.exchange(false)) return;
    DropPending();
    m_readFault = VI_SUCCESS;
}

ViUInt32 InstrSession::Timeout()
{
    std::lock_guard lock(m_attrMutex);
    return m_timeout;
}

ViStatus InstrSession::ReadStb(ViUInt16& stb)
{
    stb = 0;
    return m_link->ReadStb(DeadlineAfter(Timeout()), stb);
}

ViStatus InstrSession::AssertTrigger(ViUInt16 protocol)
{
    // A LAN instrument takes the trigger as the protocol's own message; there is no other.
    if (protocol != VI_TRIG_PROT_DEFAULT) return VI_ERROR_INV_PROT;
    return m_link->Trigger(DeadlineAfter(Timeout()));
}

// Locks nest: the device is locked by the first viLock and released by the viUnlock that
// undoes the last. Only the device's exclusive lock exists here; a shared lock (a VISA
// library's agreement among its own sessions) is not offered.
ViStatus InstrSession::Lock(ViAccessMode lockType, ViUInt32 timeout, ViChar* accessKey)
{
    if (accessKey != nullptr) accessKey[0] = '\0';
    if (lockType != VI_EXCLUSIVE_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    std::lock_guard lock(m_lockMutex);
    if (m_lockCount > 0) {
        ++m_lockCount;
        return VI_SUCCESS_NESTED_EXCLUSIVE;
    }
    // The device waits up to `timeout` for another client's lock to go; the answer may
    // take the session's time-out on top of that.
    const ViUInt32 wait = timeout == VI_TMO_INFINITE ? 0x7FFFFFFF : timeout;
    const Clock::time_point deadline = DeadlineAfter(Timeout()) + std::chrono::milliseconds(wait);
    const ViStatus status = m_link->Lock(wait, deadline);
    if (status >= VI_SUCCESS) m_lockCount = 1;
    return status;
}

ViStatus InstrSession::Unlock()
{
    std::lock_guard lock(m_lockMutex);
    if (m_lockCount == 0) return VI_ERROR_SESN_NLOCKED;
    if (m_lockCount > 1) {
        --m_lockCount;
        return VI_SUCCESS_NESTED_EXCLUSIVE;
    }
    const ViStatus status = m_link->Unlock(DeadlineAfter(Timeout()));
    // A device that is gone holds no lock either.
    if (status >= VI_SUCCESS || status == VI_ERROR_CONN_LOST) m_lockCount = 0;
    return status;
}

void InstrSession::DropPending()
{
    std::string().swap(m_pending); // no capacity kept (assigning std::string() would keep it)
    m_pendingPos = 0;
}

ViStatus InstrSession::Flush(ViUInt16 mask)
{
    constexpr ViUInt16 kInput =
        VI_READ_BUF | VI_READ_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD;
    constexpr ViUInt16 kOutput =
        VI_WRITE_BUF | VI_WRITE_BUF_DISCARD | VI_IO_OUT_BUF | VI_IO_OUT_BUF_DISCARD;
    if (mask == 0 || (mask & ~(kInput | kOutput)) != 0) return VI_ERROR_INV_MASK;
    if ((mask & VI_READ_BUF) && (mask & VI_READ_BUF_DISCARD)) return VI_ERROR_INV_MASK;
    if ((mask & VI_WRITE_BUF) && (mask & VI_WRITE_BUF_DISCARD)) return VI_ERROR_INV_MASK;
    if (mask & kInput) {
        // The rest of the message being read is dropped; writes are not buffered here.
        std::lock_guard io(m_ioMutex);
        DropPending();
    }
    return VI_SUCCESS;
}

} // namespace simvisa
