// Attributes and message-based I/O of the VISA objects.
//
// Reading follows the standard's rules for message-based sessions. A response message comes
// from the device whole, END on its last byte. viRead hands it out up to `count` bytes at a
// time and stops at the first of: the termination character (when VI_ATTR_TERMCHAR_EN is
// set; VI_SUCCESS_TERM_CHAR), the END byte (unless VI_ATTR_SUPPRESS_END_EN; VI_SUCCESS), the
// count (VI_SUCCESS_MAX_CNT; the rest stays for the next viRead). When no message arrives
// within VI_ATTR_TMO_VALUE milliseconds the read ends with VI_ERROR_TMO.
#include "visa_objects.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "resource_name.h"

namespace simvisa {
namespace {

constexpr ViVersion kImplementationVersion = 0x00100000;  // 1.0.0
constexpr ViUInt16 kVisaManufacturerId = 0x3FFF;
constexpr const char* kVisaManufacturerName = "SFP simulated VISA";
constexpr ViUInt32 kBufferSize = 4096;

AttrValue Number(ViUInt64 n) { return AttrValue{n, {}}; }
AttrValue Signed16(int n) { return AttrValue{static_cast<ViUInt16>(static_cast<ViInt16>(n)), {}}; }
AttrValue Text(std::string s) { return AttrValue{0, std::move(s)}; }

bool IsBoolean(ViAttrState value) { return value == VI_TRUE || value == VI_FALSE; }

Clock::time_point DeadlineAfter(ViUInt32 timeoutMs) {
    if (timeoutMs == VI_TMO_INFINITE) return Clock::now() + std::chrono::hours(24 * 365 * 10);
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace

// ---- every object: user data ----

ViStatus VisaObject::GetAttribute(ViAttr attr, AttrValue& value) {
    std::lock_guard lock(m_attrMutex);
    switch (attr) {
    case VI_ATTR_USER_DATA_64: value = Number(m_userData); return VI_SUCCESS;
    case VI_ATTR_USER_DATA_32: value = Number(m_userData & 0xFFFFFFFFu); return VI_SUCCESS;
    default: return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus VisaObject::SetAttribute(ViAttr attr, ViAttrState value) {
    std::lock_guard lock(m_attrMutex);
    switch (attr) {
    case VI_ATTR_USER_DATA_64: m_userData = value; return VI_SUCCESS;
    case VI_ATTR_USER_DATA_32: m_userData = static_cast<ViUInt32>(value); return VI_SUCCESS;
    default: return VI_ERROR_NSUP_ATTR;
    }
}

// ---- resource manager ----

ViStatus RmSession::GetAttribute(ViAttr attr, AttrValue& value) {
    {
        std::lock_guard lock(m_attrMutex);
        switch (attr) {
        case VI_ATTR_RSRC_IMPL_VERSION: value = Number(kImplementationVersion); return VI_SUCCESS;
        case VI_ATTR_RSRC_SPEC_VERSION: value = Number(VI_SPEC_VERSION); return VI_SUCCESS;
        case VI_ATTR_RSRC_MANF_NAME: value = Text(kVisaManufacturerName); return VI_SUCCESS;
        case VI_ATTR_RSRC_MANF_ID: value = Number(kVisaManufacturerId); return VI_SUCCESS;
        case VI_ATTR_RSRC_LOCK_STATE: value = Number(VI_NO_LOCK); return VI_SUCCESS;
        case VI_ATTR_TMO_VALUE: value = Number(m_timeout); return VI_SUCCESS;
        case VI_ATTR_MAX_QUEUE_LENGTH: value = Number(50); return VI_SUCCESS;
        default: break;
        }
    }
    return VisaObject::GetAttribute(attr, value);
}

ViStatus RmSession::SetAttribute(ViAttr attr, ViAttrState value) {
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

bool FindList::Next(std::string& name) {
    std::lock_guard lock(m_mutex);
    if (m_next >= m_names.size()) return false;
    name = m_names[m_next++];
    return true;
}

// ---- instrument session ----

InstrSession::InstrSession(ViObject handle, ViSession rm, std::shared_ptr<Resource> resource,
                           std::shared_ptr<DeviceLink> link)
    : VisaObject(ObjectKind::Instrument, handle, rm),
      m_resource(std::move(resource)),
      m_link(std::move(link)) {}

ViStatus InstrSession::GetAttribute(ViAttr attr, AttrValue& value) {
    const ResourceFaults& faults = m_resource->entry.faults;
    const auto fault = faults.attributeStatus.find(attr);
    if (fault != faults.attributeStatus.end() && fault->second < VI_SUCCESS) return fault->second;
    ViStatus status = GetOwnAttribute(attr, value);
    if (status == VI_ERROR_NSUP_ATTR) status = VisaObject::GetAttribute(attr, value);
    if (status == VI_SUCCESS && fault != faults.attributeStatus.end()) return fault->second;
    return status;
}

ViStatus InstrSession::GetOwnAttribute(ViAttr attr, AttrValue& value) {
    const ResourceEntry& entry = m_resource->entry;
    const ResourceName& name = entry.name;
    std::lock_guard lock(m_attrMutex);
    switch (attr) {
    // generic
    case VI_ATTR_RSRC_CLASS: value = Text(name.rsrcClass); return VI_SUCCESS;
    case VI_ATTR_RSRC_NAME: value = Text(name.canonical); return VI_SUCCESS;
    case VI_ATTR_RSRC_IMPL_VERSION: value = Number(kImplementationVersion); return VI_SUCCESS;
    case VI_ATTR_RSRC_SPEC_VERSION: value = Number(VI_SPEC_VERSION); return VI_SUCCESS;
    case VI_ATTR_RSRC_LOCK_STATE: value = Number(VI_NO_LOCK); return VI_SUCCESS;
    case VI_ATTR_RSRC_MANF_NAME: value = Text(kVisaManufacturerName); return VI_SUCCESS;
    case VI_ATTR_RSRC_MANF_ID: value = Number(kVisaManufacturerId); return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE: value = Number(entry.intfType); return VI_SUCCESS;
    case VI_ATTR_INTF_NUM: value = Number(name.intfNum); return VI_SUCCESS;
    case VI_ATTR_INTF_INST_NAME:
        value = Text(std::string(InterfaceKeyword(name.intfType)) + std::to_string(name.intfNum) +
                     " (simulated)");
        return VI_SUCCESS;
    case VI_ATTR_TMO_VALUE: value = Number(m_timeout); return VI_SUCCESS;
    case VI_ATTR_MAX_QUEUE_LENGTH: value = Number(m_maxQueueLength); return VI_SUCCESS;
    case VI_ATTR_TRIG_ID: value = Signed16(VI_TRIG_SW); return VI_SUCCESS;
    // message-based I/O
    case VI_ATTR_TERMCHAR: value = Number(m_termChar); return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN: value = Number(m_termCharEnabled); return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN: value = Number(m_sendEnd); return VI_SUCCESS;
    case VI_ATTR_SUPPRESS_END_EN: value = Number(m_suppressEnd); return VI_SUCCESS;
    case VI_ATTR_IO_PROT: value = Number(m_ioProtocol); return VI_SUCCESS;
    case VI_ATTR_DMA_ALLOW_EN: value = Number(m_dmaAllowed); return VI_SUCCESS;
    case VI_ATTR_FILE_APPEND_EN: value = Number(m_fileAppend); return VI_SUCCESS;
    case VI_ATTR_RD_BUF_OPER_MODE: value = Number(VI_FLUSH_DISABLE); return VI_SUCCESS;
    case VI_ATTR_WR_BUF_OPER_MODE: value = Number(VI_FLUSH_WHEN_FULL); return VI_SUCCESS;
    case VI_ATTR_RD_BUF_SIZE:
    case VI_ATTR_WR_BUF_SIZE: value = Number(kBufferSize); return VI_SUCCESS;
    case VI_ATTR_4882_COMPLIANT:
        value = Number(entry.device != DeviceKind::Dialogue);
        return VI_SUCCESS;
    // identity of the device, where the resource has one
    case VI_ATTR_MANF_ID:
        if (entry.manufacturerId) { value = Number(*entry.manufacturerId); return VI_SUCCESS; }
        if (name.usbManufacturer >= 0) { value = Number(static_cast<ViUInt64>(name.usbManufacturer)); return VI_SUCCESS; }
        return VI_ERROR_NSUP_ATTR;
    case VI_ATTR_MODEL_CODE:
        if (entry.modelCode) { value = Number(*entry.modelCode); return VI_SUCCESS; }
        if (name.usbModel >= 0) { value = Number(static_cast<ViUInt64>(name.usbModel)); return VI_SUCCESS; }
        return VI_ERROR_NSUP_ATTR;
    case VI_ATTR_SLOT:
        if (!entry.slot) return VI_ERROR_NSUP_ATTR;
        value = Number(*entry.slot);
        return VI_SUCCESS;
    case VI_ATTR_MANF_NAME:
        if (!entry.manufacturerName) return VI_ERROR_NSUP_ATTR;
        value = Text(*entry.manufacturerName);
        return VI_SUCCESS;
    case VI_ATTR_MODEL_NAME:
        if (!entry.modelName) return VI_ERROR_NSUP_ATTR;
        value = Text(*entry.modelName);
        return VI_SUCCESS;
    // VXI and GPIB-VXI
    case VI_ATTR_VXI_LA:
        if (name.vxiLogicalAddress < 0) return VI_ERROR_NSUP_ATTR;
        value = Signed16(name.vxiLogicalAddress);
        return VI_SUCCESS;
    case VI_ATTR_MAINFRAME_LA:
        if (name.vxiLogicalAddress < 0) return VI_ERROR_NSUP_ATTR;
        value = Signed16(0);
        return VI_SUCCESS;
    case VI_ATTR_VXI_DEV_CLASS:
        if (name.vxiLogicalAddress < 0) return VI_ERROR_NSUP_ATTR;
        value = Number(VI_VXI_CLASS_MESSAGE);
        return VI_SUCCESS;
    case VI_ATTR_IMMEDIATE_SERV:
        if (name.vxiLogicalAddress < 0) return VI_ERROR_NSUP_ATTR;
        value = Number(VI_FALSE);
        return VI_SUCCESS;
    // GPIB
    case VI_ATTR_GPIB_PRIMARY_ADDR:
        if (name.gpibPrimary < 0) return VI_ERROR_NSUP_ATTR;
        value = Number(static_cast<ViUInt64>(name.gpibPrimary));
        return VI_SUCCESS;
    case VI_ATTR_GPIB_SECONDARY_ADDR:
        if (name.gpibPrimary < 0) return VI_ERROR_NSUP_ATTR;
        value = Number(name.gpibSecondary < 0 ? VI_NO_SEC_ADDR : name.gpibSecondary);
        return VI_SUCCESS;
    case VI_ATTR_GPIB_READDR_EN:
        if (name.gpibPrimary < 0) return VI_ERROR_NSUP_ATTR;
        value = Number(m_gpibReaddress);
        return VI_SUCCESS;
    case VI_ATTR_GPIB_UNADDR_EN:
        if (name.gpibPrimary < 0) return VI_ERROR_NSUP_ATTR;
        value = Number(m_gpibUnaddress);
        return VI_SUCCESS;
    case VI_ATTR_GPIB_REN_STATE:
        if (name.gpibPrimary < 0) return VI_ERROR_NSUP_ATTR;
        value = Signed16(1);  // asserted: the controller holds REN
        return VI_SUCCESS;
    // TCPIP
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
        if (name.host.empty()) return VI_ERROR_NSUP_ATTR;
        value = Text(name.host);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_PORT:
        if (name.port < 0) return VI_ERROR_NSUP_ATTR;
        value = Number(static_cast<ViUInt64>(name.port));
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_DEVICE_NAME:
        if (name.lanDevice.empty()) return VI_ERROR_NSUP_ATTR;
        value = Text(name.lanDevice);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_NODELAY:
        if (name.host.empty()) return VI_ERROR_NSUP_ATTR;
        value = Number(m_tcpNoDelay);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_KEEPALIVE:
        if (name.host.empty()) return VI_ERROR_NSUP_ATTR;
        value = Number(m_tcpKeepAlive);
        return VI_SUCCESS;
    // USB
    case VI_ATTR_USB_SERIAL_NUM:
        if (name.usbSerial.empty()) return VI_ERROR_NSUP_ATTR;
        value = Text(name.usbSerial);
        return VI_SUCCESS;
    case VI_ATTR_USB_INTFC_NUM:
        if (name.usbSerial.empty()) return VI_ERROR_NSUP_ATTR;
        value = Signed16(name.usbInterface < 0 ? 0 : name.usbInterface);
        return VI_SUCCESS;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus InstrSession::SetAttribute(ViAttr attr, ViAttrState value) {
    const ResourceName& name = m_resource->entry.name;
    auto setFlag = [&](bool& flag) {
        if (!IsBoolean(value)) return VI_ERROR_NSUP_ATTR_STATE;
        std::lock_guard lock(m_attrMutex);
        flag = value == VI_TRUE;
        return VI_SUCCESS;
    };
    switch (attr) {
    case VI_ATTR_TMO_VALUE: {
        if (value > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR_STATE;
        std::lock_guard lock(m_attrMutex);
        m_timeout = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    }
    case VI_ATTR_TERMCHAR: {
        if (value > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
        std::lock_guard lock(m_attrMutex);
        m_termChar = static_cast<ViUInt8>(value);
        return VI_SUCCESS;
    }
    case VI_ATTR_MAX_QUEUE_LENGTH: {
        if (value < 1 || value > 0xFFFFFFFFu) return VI_ERROR_NSUP_ATTR_STATE;
        std::lock_guard lock(m_attrMutex);
        m_maxQueueLength = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    }
    case VI_ATTR_IO_PROT: {
        if (value != VI_PROT_NORMAL && value != VI_PROT_4882_STRS) return VI_ERROR_NSUP_ATTR_STATE;
        std::lock_guard lock(m_attrMutex);
        m_ioProtocol = static_cast<ViUInt16>(value);
        return VI_SUCCESS;
    }
    case VI_ATTR_TRIG_ID:
        return static_cast<ViInt16>(value) == VI_TRIG_SW ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_RD_BUF_OPER_MODE:
        return value == VI_FLUSH_DISABLE || value == VI_FLUSH_ON_ACCESS
                   ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_WR_BUF_OPER_MODE:
        return value == VI_FLUSH_WHEN_FULL || value == VI_FLUSH_ON_ACCESS
                   ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_TERMCHAR_EN: return setFlag(m_termCharEnabled);
    case VI_ATTR_SEND_END_EN: return setFlag(m_sendEnd);
    case VI_ATTR_SUPPRESS_END_EN: return setFlag(m_suppressEnd);
    case VI_ATTR_DMA_ALLOW_EN: return setFlag(m_dmaAllowed);
    case VI_ATTR_FILE_APPEND_EN: return setFlag(m_fileAppend);
    case VI_ATTR_GPIB_READDR_EN:
        if (name.gpibPrimary < 0) return VI_ERROR_NSUP_ATTR;
        return setFlag(m_gpibReaddress);
    case VI_ATTR_GPIB_UNADDR_EN:
        if (name.gpibPrimary < 0) return VI_ERROR_NSUP_ATTR;
        return setFlag(m_gpibUnaddress);
    case VI_ATTR_TCPIP_NODELAY:
        if (name.host.empty()) return VI_ERROR_NSUP_ATTR;
        return setFlag(m_tcpNoDelay);
    case VI_ATTR_TCPIP_KEEPALIVE:
        if (name.host.empty()) return VI_ERROR_NSUP_ATTR;
        return setFlag(m_tcpKeepAlive);
    case VI_ATTR_USER_DATA_32:
    case VI_ATTR_USER_DATA_64:
        return VisaObject::SetAttribute(attr, value);
    default: {
        // A readable attribute cannot be written; one this session lacks is not supported.
        AttrValue ignored;
        return GetOwnAttribute(attr, ignored) >= VI_SUCCESS ? VI_ERROR_ATTR_READONLY
                                                            : VI_ERROR_NSUP_ATTR;
    }
    }
}

ViStatus InstrSession::Read(ViByte* buf, ViUInt32 count, ViUInt32& done) {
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
    const Clock::time_point deadline = DeadlineAfter(timeout);
    if (count == 0) return VI_SUCCESS_MAX_CNT;
    ViStatus status = VI_SUCCESS;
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
        const bool sawEnd = m_pendingPos >= m_pending.size();
        if (sawEnd) {
            m_pending.clear();
            m_pendingPos = 0;
        }
        if (sawTermChar) { status = VI_SUCCESS_TERM_CHAR; break; }
        if (sawEnd && !suppressEnd) { status = VI_SUCCESS; break; }
        if (done == count) { status = VI_SUCCESS_MAX_CNT; break; }
    }
    if (status == VI_SUCCESS && faults.readStatus > VI_SUCCESS) return faults.readStatus;
    return status;
}

ViStatus InstrSession::Write(const ViByte* buf, ViUInt32 count, ViUInt32& done) {
    done = 0;
    const ResourceFaults& faults = m_resource->entry.faults;
    if (faults.writeStatus < VI_SUCCESS) return faults.writeStatus;
    bool sendEnd;
    {
        std::lock_guard lock(m_attrMutex);
        sendEnd = m_sendEnd;
    }
    std::lock_guard io(m_ioMutex);
    const ViStatus status =
        m_link->Write(std::string_view(reinterpret_cast<const char*>(buf), count), sendEnd);
    if (status < VI_SUCCESS) return status;
    done = count;
    return faults.writeStatus > VI_SUCCESS ? faults.writeStatus : status;
}

ViStatus InstrSession::Clear() {
    std::lock_guard io(m_ioMutex);
    m_pending.clear();
    m_pendingPos = 0;
    m_link->Clear();
    return VI_SUCCESS;
}

ViStatus InstrSession::Flush(ViUInt16 mask) {
    constexpr ViUInt16 kInput = VI_READ_BUF | VI_READ_BUF_DISCARD | VI_IO_IN_BUF |
                                VI_IO_IN_BUF_DISCARD;
    constexpr ViUInt16 kOutput = VI_WRITE_BUF | VI_WRITE_BUF_DISCARD | VI_IO_OUT_BUF |
                                 VI_IO_OUT_BUF_DISCARD;
    if (mask == 0 || (mask & ~(kInput | kOutput)) != 0) return VI_ERROR_INV_MASK;
    if ((mask & VI_READ_BUF) && (mask & VI_READ_BUF_DISCARD)) return VI_ERROR_INV_MASK;
    if ((mask & VI_WRITE_BUF) && (mask & VI_WRITE_BUF_DISCARD)) return VI_ERROR_INV_MASK;
    if (mask & kInput) {
        // The rest of the message being read is dropped; writes are not buffered here.
        std::lock_guard io(m_ioMutex);
        m_pending.clear();
        m_pendingPos = 0;
    }
    return VI_SUCCESS;
}

}  // namespace simvisa
