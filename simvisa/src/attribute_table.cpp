// Attribute widths are those of the standard's types (ViUInt16 attributes are two bytes,
// strings at most VI_FIND_BUFLEN characters): a caller such as PyVISA passes a buffer of
// exactly that type, so writing a wider value would overrun it.
#include "attribute_table.h"

#include <algorithm>
#include <cstring>

namespace simvisa {
namespace {

// clang-format off
#define SIMVISA_ATTR(id, type) {id, #id, AttrType::type}
// clang-format on

const AttrInfo kAttributes[] = {
    SIMVISA_ATTR(VI_ATTR_RSRC_CLASS, String),
    SIMVISA_ATTR(VI_ATTR_RSRC_NAME, String),
    SIMVISA_ATTR(VI_ATTR_RSRC_IMPL_VERSION, UInt32),
    SIMVISA_ATTR(VI_ATTR_RSRC_LOCK_STATE, UInt32),
    SIMVISA_ATTR(VI_ATTR_MAX_QUEUE_LENGTH, UInt32),
    SIMVISA_ATTR(VI_ATTR_USER_DATA_32, UInt32),
    SIMVISA_ATTR(VI_ATTR_USER_DATA_64, UInt64),
    SIMVISA_ATTR(VI_ATTR_RSRC_SPEC_VERSION, UInt32),
    SIMVISA_ATTR(VI_ATTR_RSRC_MANF_NAME, String),
    SIMVISA_ATTR(VI_ATTR_RSRC_MANF_ID, UInt16),
    SIMVISA_ATTR(VI_ATTR_SEND_END_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_TERMCHAR, UInt8),
    SIMVISA_ATTR(VI_ATTR_TMO_VALUE, UInt32),
    SIMVISA_ATTR(VI_ATTR_GPIB_READDR_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_IO_PROT, UInt16),
    SIMVISA_ATTR(VI_ATTR_DMA_ALLOW_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_RD_BUF_OPER_MODE, UInt16),
    SIMVISA_ATTR(VI_ATTR_RD_BUF_SIZE, UInt32),
    SIMVISA_ATTR(VI_ATTR_WR_BUF_OPER_MODE, UInt16),
    SIMVISA_ATTR(VI_ATTR_WR_BUF_SIZE, UInt32),
    SIMVISA_ATTR(VI_ATTR_SUPPRESS_END_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_TERMCHAR_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_INTF_INST_NAME, String),
    SIMVISA_ATTR(VI_ATTR_INTF_TYPE, UInt16),
    SIMVISA_ATTR(VI_ATTR_INTF_NUM, UInt16),
    SIMVISA_ATTR(VI_ATTR_TRIG_ID, Int16),
    SIMVISA_ATTR(VI_ATTR_FILE_APPEND_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_4882_COMPLIANT, Boolean),
    SIMVISA_ATTR(VI_ATTR_GPIB_PRIMARY_ADDR, UInt16),
    SIMVISA_ATTR(VI_ATTR_GPIB_SECONDARY_ADDR, UInt16),
    SIMVISA_ATTR(VI_ATTR_GPIB_REN_STATE, Int16),
    SIMVISA_ATTR(VI_ATTR_GPIB_UNADDR_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_VXI_DEV_CLASS, UInt16),
    SIMVISA_ATTR(VI_ATTR_MAINFRAME_LA, Int16),
    SIMVISA_ATTR(VI_ATTR_MANF_NAME, String),
    SIMVISA_ATTR(VI_ATTR_MODEL_NAME, String),
    SIMVISA_ATTR(VI_ATTR_VXI_LA, Int16),
    SIMVISA_ATTR(VI_ATTR_MANF_ID, UInt16),
    SIMVISA_ATTR(VI_ATTR_MODEL_CODE, UInt16),
    SIMVISA_ATTR(VI_ATTR_SLOT, Int16),
    SIMVISA_ATTR(VI_ATTR_IMMEDIATE_SERV, Boolean),
    SIMVISA_ATTR(VI_ATTR_TCPIP_ADDR, String),
    SIMVISA_ATTR(VI_ATTR_TCPIP_HOSTNAME, String),
    SIMVISA_ATTR(VI_ATTR_TCPIP_PORT, UInt16),
    SIMVISA_ATTR(VI_ATTR_TCPIP_DEVICE_NAME, String),
    SIMVISA_ATTR(VI_ATTR_TCPIP_NODELAY, Boolean),
    SIMVISA_ATTR(VI_ATTR_TCPIP_KEEPALIVE, Boolean),
    SIMVISA_ATTR(VI_ATTR_TCPIP_HISLIP_OVERLAP_EN, Boolean),
    SIMVISA_ATTR(VI_ATTR_TCPIP_HISLIP_VERSION, UInt32),
    SIMVISA_ATTR(VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB, UInt32),
    SIMVISA_ATTR(VI_ATTR_TCPIP_IS_HISLIP, Boolean),
    SIMVISA_ATTR(VI_ATTR_USB_SERIAL_NUM, String),
    SIMVISA_ATTR(VI_ATTR_USB_INTFC_NUM, Int16),
};

#undef SIMVISA_ATTR

} // namespace

const AttrInfo* FindAttribute(ViAttr id)
{
    for (const AttrInfo& info : kAttributes) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

std::optional<ViAttr> AttributeFromName(std::string_view name)
{
    if (name == "VI_ATTR_USER_DATA") return VI_ATTR_USER_DATA;
    for (const AttrInfo& info : kAttributes) {
        if (name == info.name) return info.id;
    }
    return std::nullopt;
}

void StoreAttribute(const AttrInfo& info, const AttrValue& value, void* dest)
{
    switch (info.type) {
    case AttrType::UInt8: {
        const ViUInt8 v = static_cast<ViUInt8>(value.number);
        std::memcpy(dest, &v, sizeof v);
        break;
    }
    case AttrType::UInt16:
    case AttrType::Int16:
    case AttrType::Boolean: {
        const ViUInt16 v = static_cast<ViUInt16>(value.number);
        std::memcpy(dest, &v, sizeof v);
        break;
    }
    case AttrType::UInt32: {
        const ViUInt32 v = static_cast<ViUInt32>(value.number);
        std::memcpy(dest, &v, sizeof v);
        break;
    }
    case AttrType::UInt64: {
        const ViUInt64 v = value.number;
        std::memcpy(dest, &v, sizeof v);
        break;
    }
    case AttrType::String: {
        const size_t n = std::min<size_t>(value.text.size(), VI_FIND_BUFLEN - 1);
        std::memcpy(dest, value.text.data(), n);
        static_cast<char*>(dest)[n] = '\0';
        break;
    }
    }
}

} // namespace simvisa
