// VISA resource names: "GPIB0::9::INSTR", "VXI0::24::INSTR", "TCPIP0::host::5025::SOCKET",
// "TCPIP0::host::inst0::INSTR" (VXI-11), "TCPIP0::host::hislip0::INSTR" (HiSLIP), ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "visa.h"

namespace simvisa {

/// @brief A resource name taken apart, with its canonical spelling.
struct ResourceName {
    ViUInt16 intfType = 0;  // VI_INTF_...
    ViUInt16 intfNum = 0;   // the board number, 0 when left out
    std::string rsrcClass;  // "INSTR", "SOCKET", "INTFC", "BACKPLANE", "MEMACC", "SERVANT", "RAW"
    std::string canonical;  // board number and class filled in, keywords in upper case
    int gpibPrimary = -1;   // GPIB INSTR
    int gpibSecondary = -1; // GPIB INSTR, -1 when none
    int vxiLogicalAddress = -1; // VXI and GPIB-VXI INSTR
    std::string host;           // TCPIP
    std::string lanDevice;      // TCPIP INSTR ("inst0" when left out; "hislip0" without a port)
    bool hislip = false;        // TCPIP INSTR whose device name is hislipN: HiSLIP, else VXI-11
    int port = -1;              // TCPIP SOCKET; HiSLIP (4880 when left out); VXI-11 core
                                // channel given as "host,port" (-1: ask the portmapper)
    std::string usbSerial;      // USB
    int usbManufacturer = -1;
    int usbModel = -1;
    int usbInterface = -1;
};

// Parses a resource name as the VISA standard writes them; keywords are not case-sensitive.
// nullopt for anything that is not a valid name.
std::optional<ResourceName> ParseResourceName(std::string_view text);

// ASCII letters in upper case, whatever the process locale (resource names compare without
// regard to case, and a host program may run in any locale).
std::string UpperAscii(std::string_view text);

// The interface keyword of an interface type ("GPIB", "VXI", "GPIB-VXI", ...), or "".
std::string_view InterfaceKeyword(ViUInt16 intfType);
// The interface type of a keyword (not case-sensitive), or 0.
ViUInt16 InterfaceFromKeyword(std::string_view keyword);

} // namespace simvisa
