// Resource names follow the standard's grammar, one "::"-separated field at a time:
//   GPIB[board]::primary[::secondary][::INSTR]      GPIB[board]::INTFC
//   VXI[board]::logical address[::INSTR]            VXI[board]::MEMACC, [::mainframe]::BACKPLANE,
//   GPIB-VXI[board]::logical address[::INSTR]         ::SERVANT (VXI only)
//   ASRL[board][::INSTR]
//   TCPIP[board]::host[::LAN device][::INSTR]       TCPIP[board]::host::port::SOCKET
//     (host: a name, a dotted IPv4 address or a bracketed IPv6 address)
//     LAN device "hislipN[,port]" speaks HiSLIP (port 4880 by default); any other
//     ("inst0", "gpib0,5") is a VXI-11 device name; "host,port" gives the VXI-11 core
//     channel's port, so that no portmapper is asked
//   USB[board]::manufacturer::model::serial[::interface][::INSTR|::RAW]
// Keywords are not case-sensitive; the canonical name spells them in upper case and fills in
// the board number, the class and the default LAN device, so that two spellings of one
// resource compare equal. Every name accepted here has a canonical spelling that is
// accepted too and spells itself, so whatever viFindRsrc lists, viOpen can open.
#include "resource_name.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace simvisa {
namespace {

struct InterfaceWord {
    ViUInt16 type;
    const char* keyword;
};

// GPIB-VXI comes before GPIB so that the longer keyword wins.
const InterfaceWord kInterfaces[] = {
    {VI_INTF_GPIB_VXI, "GPIB-VXI"}, {VI_INTF_GPIB, "GPIB"},   {VI_INTF_VXI, "VXI"},
    {VI_INTF_ASRL, "ASRL"},         {VI_INTF_TCPIP, "TCPIP"}, {VI_INTF_USB, "USB"},
};

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// Fields are separated by "::", except inside the brackets of an IPv6 host address
// ("TCPIP0::[fe80::1]::INSTR"), whose own "::" belongs to the address.
std::vector<std::string_view> SplitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    bool bracket = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') bracket = true;
        if (text[i] == ']') bracket = false;
        if (!bracket && text.compare(i, 2, "::") == 0) {
            fields.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    fields.push_back(text.substr(start));
    return fields;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A decimal number of digits only, within [lo, hi].
std::optional<int> Decimal(std::string_view text, int lo, int hi)
{
    if (text.empty() || text.size() > 9) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

// A USB id: decimal or 0x-prefixed hexadecimal, 0 ... 0xFFFF; digits only, no sign.
std::optional<int> UsbId(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string_view hex = text.substr(2);
        if (hex.size() > 4 || !std::all_of(hex.begin(), hex.end(), IsHexDigit)) return std::nullopt;
        int value = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        return value;
    }
    return Decimal(text, 0, 0xFFFF);
}

// A host address: a host name or dotted IPv4 address (letters, digits, '.', '-', '_'), or
// an IPv6 address in brackets. A ':' outside brackets would run into the field separator,
// so a name holding one could not be written back and opened again.
bool ValidHost(std::string_view host)
{
    if (host.empty() || host.size() > 200) return false;
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']') return false;
        const std::string_view inside = host.substr(1, host.size() - 2);
        return inside.find(':') != std::string_view::npos &&
               std::all_of(inside.begin(), inside.end(),
                           [](char c) { return IsHexDigit(c) || c == ':' || c == '.'; });
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

bool ValidWord(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

std::string Prefix(const ResourceName& name)
{
    return std::string(InterfaceKeyword(name.intfType)) + std::to_string(name.intfNum);
}

bool ParseGpib(std::vector<std::string_view> f, ResourceName& name)
{
    if (f.size() == 1 && EqualsNoCase(f[0], "INTFC")) {
        name.rsrcClass = "INTFC";
        name.canonical = Prefix(name) + "::INTFC";
        return true;
    }
    if (!f.empty() && EqualsNoCase(f.back(), "INSTR")) f.pop_back();
    if (f.empty() || f.size() > 2) return false;
    const auto primary = Decimal(f[0], 0, 30);
    if (!primary) return false;
    name.gpibPrimary = *primary;
    name.canonical = Prefix(name) + "::" + std::to_string(*primary);
    if (f.size() == 2) {
        const auto secondary = Decimal(f[1], 0, 30);
        if (!secondary) return false;
        name.gpibSecondary = *secondary;
        name.canonical += "::" + std::to_string(*secondary);
    }
    name.rsrcClass = "INSTR";
    name.canonical += "::INSTR";
    return true;
}

bool ParseVxi(std::vector<std::string_view> f, ResourceName& name)
{
    if (f.size() == 1 && (EqualsNoCase(f[0], "MEMACC") || EqualsNoCase(f[0], "BACKPLANE") ||
                          (EqualsNoCase(f[0], "SERVANT") && name.intfType == VI_INTF_VXI))) {
        name.rsrcClass = UpperAscii(f[0]);
        name.canonical = Prefix(name) + "::" + name.rsrcClass;
        return true;
    }
    if (f.size() == 2 && EqualsNoCase(f[1], "BACKPLANE")) {
        const auto mainframe = Decimal(f[0], 0, 255);
        if (!mainframe) return false;
        name.rsrcClass = "BACKPLANE";
        name.canonical = Prefix(name) + "::" + std::to_string(*mainframe) + "::BACKPLANE";
        return true;
    }
    if (!f.empty() && EqualsNoCase(f.back(), "INSTR")) f.pop_back();
    if (f.size() != 1) return false;
    const auto la = Decimal(f[0], 0, 255);
    if (!la) return false;
    name.vxiLogicalAddress = *la;
    name.rsrcClass = "INSTR";
    name.canonical = Prefix(name) + "::" + std::to_string(*la) + "::INSTR";
    return true;
}

bool ParseAsrl(std::vector<std::string_view> f, ResourceName& name)
{
    if (!f.empty() && EqualsNoCase(f.back(), "INSTR")) f.pop_back();
    if (!f.empty()) return false;
    name.rsrcClass = "INSTR";
    name.canonical = Prefix(name) + "::INSTR";
    return true;
}

constexpr int kHislipPort = 4880;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A VXI-11 device name: words joined by single commas ("inst0", "gpib0,5"); the instrument
// (or a gateway) interprets it.
bool ValidLanDevice(std::string_view device)
{
    size_t start = 0;
    for (;;) {
        const size_t comma = device.find(',', start);
        if (!ValidWord(device.substr(start, comma - start))) return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// The standard LAN device names ("inst0", "gpib0,5", "hislip0") in their lower case: a
// resource name may spell them in any case (the panel opens names in upper case), but a
// device need not know "INST0". Other names go to the device as written.
std::string LanDeviceSpelling(std::string_view device)
{
    std::string out(device);
    for (const std::string_view keyword : {"inst", "gpib", "hislip"}) {
        if (out.size() > keyword.size() && StartsWithNoCase(out, keyword) &&
            std::isdigit(static_cast<unsigned char>(out[keyword.size()]))) {
            for (char& c : out) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            break;
        }
    }
    return out;
}

// "hislip<N>" or "hislip<N>,<port>", any case.
bool ParseHislipDevice(std::string_view device, ResourceName& name)
{
    const size_t comma = device.find(',');
    const std::string_view word = device.substr(0, comma);
    if (!Decimal(word.substr(6), 0, 65535)) return false;
    name.port = kHislipPort;
    if (comma != std::string_view::npos) {
        const auto port = Decimal(device.substr(comma + 1), 1, 65535);
        if (!port) return false;
        name.port = *port;
    }
    name.hislip = true;
    name.lanDevice = LanDeviceSpelling(word);
    return true;
}

bool ParseTcpip(std::vector<std::string_view> f, ResourceName& name)
{
    if (f.size() == 3 && EqualsNoCase(f[2], "SOCKET")) {
        const auto port = Decimal(f[1], 0, 65535);
        if (!ValidHost(f[0]) || !port) return false;
        name.host = std::string(f[0]);
        name.port = *port;
        name.rsrcClass = "SOCKET";
        name.canonical =
            Prefix(name) + "::" + name.host + "::" + std::to_string(*port) + "::SOCKET";
        return true;
    }
    if (!f.empty() && EqualsNoCase(f.back(), "INSTR")) f.pop_back();
    if (f.empty() || f.size() > 2) return false;
    // "host,port": the VXI-11 core channel's port is known, no portmapper is asked.
    std::string_view host = f[0];
    const size_t comma = host.rfind(',');
    int corePort = -1;
    if (comma != std::string_view::npos) {
        const auto port = Decimal(host.substr(comma + 1), 1, 65535);
        if (!port) return false;
        corePort = *port;
        host = host.substr(0, comma);
    }
    if (!ValidHost(host)) return false;
    name.host = std::string(host);
    const std::string_view device = f.size() == 2 ? f[1] : std::string_view("inst0");
    if (StartsWithNoCase(device, "hislip")) {
        if (corePort >= 0 || !ParseHislipDevice(device, name)) return false;
    } else {
        if (!ValidLanDevice(device)) return false;
        name.lanDevice = LanDeviceSpelling(device);
        name.port = corePort;
    }
    name.rsrcClass = "INSTR";
    name.canonical = Prefix(name) + "::" + name.host;
    // (Appended piece by piece: GCC 12 warns falsely about "," + std::to_string(...).)
    if (corePort >= 0) name.canonical.append(",").append(std::to_string(corePort));
    name.canonical += "::" + name.lanDevice;
    if (name.hislip && name.port != kHislipPort)
        name.canonical.append(",").append(std::to_string(name.port));
    name.canonical += "::INSTR";
    return true;
}

bool ParseUsb(std::vector<std::string_view> f, ResourceName& name)
{
    std::string cls = "INSTR";
    if (!f.empty() && (EqualsNoCase(f.back(), "INSTR") || EqualsNoCase(f.back(), "RAW"))) {
        cls = UpperAscii(f.back());
        f.pop_back();
    }
    if (f.size() < 3 || f.size() > 4) return false;
    const auto manf = UsbId(f[0]);
    const auto model = UsbId(f[1]);
    if (!manf || !model || !ValidWord(f[2])) return false;
    name.usbManufacturer = *manf;
    name.usbModel = *model;
    name.usbSerial = std::string(f[2]);
    char ids[32];
    std::snprintf(ids, sizeof ids, "0x%04X::0x%04X", *manf, *model);
    name.canonical = Prefix(name) + "::" + ids + "::" + name.usbSerial;
    if (f.size() == 4) {
        const auto intf = Decimal(f[3], 0, 255);
        if (!intf) return false;
        name.usbInterface = *intf;
        name.canonical += "::" + std::to_string(*intf);
    }
    name.rsrcClass = cls;
    name.canonical += "::" + cls;
    return true;
}

} // namespace

std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view InterfaceKeyword(ViUInt16 intfType)
{
    for (const InterfaceWord& word : kInterfaces) {
        if (word.type == intfType) return word.keyword;
    }
    return "";
}

ViUInt16 InterfaceFromKeyword(std::string_view keyword)
{
    for (const InterfaceWord& word : kInterfaces) {
        if (EqualsNoCase(keyword, word.keyword)) return word.type;
    }
    return 0;
}

std::optional<ResourceName> ParseResourceName(std::string_view text)
{
    if (text.empty() || text.size() >= VI_FIND_BUFLEN) return std::nullopt;
    std::vector<std::string_view> fields = SplitFields(text);
    if (std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); }))
        return std::nullopt;

    ResourceName name;
    const std::string head = UpperAscii(fields[0]);
    for (const InterfaceWord& word : kInterfaces) {
        const std::string_view keyword = word.keyword;
        if (head.compare(0, keyword.size(), keyword) != 0) continue;
        const std::string_view board = std::string_view(head).substr(keyword.size());
        if (!board.empty()) {
            const auto number = Decimal(board, 0, 65535);
            if (!number) return std::nullopt;
            name.intfNum = static_cast<ViUInt16>(*number);
        }
        name.intfType = word.type;
        break;
    }
    if (name.intfType == 0) return std::nullopt;
    fields.erase(fields.begin());

    bool ok = false;
    switch (name.intfType) {
    case VI_INTF_GPIB:
        ok = ParseGpib(fields, name);
        break;
    case VI_INTF_VXI:
    case VI_INTF_GPIB_VXI:
        ok = ParseVxi(fields, name);
        break;
    case VI_INTF_ASRL:
        ok = ParseAsrl(fields, name);
        break;
    case VI_INTF_TCPIP:
        ok = ParseTcpip(fields, name);
        break;
    case VI_INTF_USB:
        ok = ParseUsb(fields, name);
        break;
    default:
        break;
    }
    if (!ok || name.canonical.size() >= VI_FIND_BUFLEN) return std::nullopt;
    return name;
}

} // namespace simvisa
