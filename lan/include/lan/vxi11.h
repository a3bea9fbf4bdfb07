// VXI-11 (TCP/IP Instrument Protocol, VXIbus Consortium, version 1.0): the programs,
// procedures, flags and errors of its RPC interface, the XDR of its messages, and the
// portmapper / rpcbind messages by which a client finds the core channel.
//
// Three RPC programs, each version 1: the core channel (create_link, device_write, ...)
// found through the portmapper on port 111; the abort channel, on the port create_link
// returns; the interrupt channel, served by the client. Every message below is a sequence
// of XDR words in the order written; a character or a short still takes a word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lan/xdr.h"

namespace lan::vxi11 {

inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kAbortProgram = 0x0607B0;
inline constexpr std::uint32_t kInterruptProgram = 0x0607B1;
inline constexpr std::uint32_t kVersion = 1;

enum Procedure : std::uint32_t {
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceTrigger = 14,
    kDeviceClear = 15,
    kDeviceRemote = 16,
    kDeviceLocal = 17,
    kDeviceLock = 18,
    kDeviceUnlock = 19,
    kDeviceEnableSrq = 20,
    kDeviceDoCmd = 22,
    kDestroyLink = 23,
    kCreateIntrChan = 25,
    kDestroyIntrChan = 26,
    kDeviceAbort = 1, // on the abort channel
};

// Operation flags.
inline constexpr std::uint32_t kFlagWaitLock = 1;
inline constexpr std::uint32_t kFlagEnd = 8;
inline constexpr std::uint32_t kFlagTermCharSet = 128;
// device_read's reasons.
inline constexpr std::uint32_t kReasonRequestCount = 1;
inline constexpr std::uint32_t kReasonTermChar = 2;
inline constexpr std::uint32_t kReasonEnd = 4;

enum Error : std::int32_t {
    kNoError = 0,
    kSyntaxError = 1,
    kDeviceNotAccessible = 3,
    kInvalidLinkIdentifier = 4,
    kParameterError = 5,
    kChannelNotEstablished = 6,
    kOperationNotSupported = 8,
    kOutOfResources = 9,
    kDeviceLockedByAnotherLink = 11,
    kNoLockHeldByThisLink = 12,
    kIoTimeout = 15,
    kIoError = 17,
    kInvalidAddress = 21,
    kAbort = 23,
    kChannelAlreadyEstablished = 29,
};

// The longest device name and client-side strings a server takes.
inline constexpr std::size_t kMaxDeviceName = 256;

struct CreateLinkParms {
    std::int32_t clientId = 0;
    bool lockDevice = false;
    std::uint32_t lockTimeout = 0; // ms
    std::string device;            // "inst0", "gpib0,5", ...
};
struct CreateLinkResp {
    std::int32_t error = 0;
    std::int32_t lid = 0;
    std::uint32_t abortPort = 0; // a u_short in a word
    std::uint32_t maxRecvSize = 0;
};
struct DeviceWriteParms {
    std::int32_t lid = 0;
    std::uint32_t ioTimeout = 0;
    std::uint32_t lockTimeout = 0;
    std::uint32_t flags = 0;
    std::string data;
};
struct DeviceWriteResp {
    std::int32_t error = 0;
    std::uint32_t size = 0;
};
struct DeviceReadParms {
    std::int32_t lid = 0;
    std::uint32_t requestSize = 0;
    std::uint32_t ioTimeout = 0;
    std::uint32_t lockTimeout = 0;
    std::uint32_t flags = 0;
    std::uint8_t termChar = 0; // a char in a word
};
struct DeviceReadResp {
    std::int32_t error = 0;
    std::uint32_t reason = 0;
    std::string data;
};
// readstb, trigger, clear, remote, local (note the order: lock_timeout before io_timeout).
struct DeviceGenericParms {
    std::int32_t lid = 0;
    std::uint32_t flags = 0;
    std::uint32_t lockTimeout = 0;
    std::uint32_t ioTimeout = 0;
};
struct DeviceReadStbResp {
    std::int32_t error = 0;
    std::uint8_t stb = 0; // a u_char in a word
};
struct DeviceLockParms {
    std::int32_t lid = 0;
    std::uint32_t flags = 0;
    std::uint32_t lockTimeout = 0;
};
// device_unlock and destroy_link take the link id alone; most procedures answer
// Device_Error, the error alone.

void Encode(XdrWriter& out, const CreateLinkParms& m);
void Encode(XdrWriter& out, const CreateLinkResp& m);
void Encode(XdrWriter& out, const DeviceWriteParms& m);
void Encode(XdrWriter& out, const DeviceWriteResp& m);
void Encode(XdrWriter& out, const DeviceReadParms& m);
void Encode(XdrWriter& out, const DeviceReadResp& m);
void Encode(XdrWriter& out, const DeviceGenericParms& m);
void Encode(XdrWriter& out, const DeviceReadStbResp& m);
void Encode(XdrWriter& out, const DeviceLockParms& m);

// Each decoder reads one message and fails (false) on a short or malformed one; opaque
// data is bounded by `maxData` (a server passes its maxRecvSize, a client its request).
bool Decode(XdrReader& in, CreateLinkParms& m);
bool Decode(XdrReader& in, CreateLinkResp& m);
bool Decode(XdrReader& in, DeviceWriteParms& m, std::size_t maxData);
bool Decode(XdrReader& in, DeviceWriteResp& m);
bool Decode(XdrReader& in, DeviceReadParms& m);
bool Decode(XdrReader& in, DeviceReadResp& m, std::size_t maxData);
bool Decode(XdrReader& in, DeviceGenericParms& m);
bool Decode(XdrReader& in, DeviceReadStbResp& m);
bool Decode(XdrReader& in, DeviceLockParms& m);

} // namespace lan::vxi11

namespace lan::pmap {

// The portmapper, program 100000 on port 111: version 2 (PMAP) and rpcbind's 3 and 4.
inline constexpr std::uint32_t kProgram = 100000;
inline constexpr std::uint16_t kPort = 111;
inline constexpr std::uint32_t kVersion2 = 2;
inline constexpr std::uint32_t kProcNull = 0;
inline constexpr std::uint32_t kProcSet = 1;
inline constexpr std::uint32_t kProcUnset = 2;
inline constexpr std::uint32_t kProcGetPort = 3; // v2 GETPORT; v3/v4 GETADDR
inline constexpr std::uint32_t kProtoTcp = 6;
inline constexpr std::uint32_t kProtoUdp = 17;

/// @brief PMAP v2's mapping: {prog, vers, prot, port}.
struct Mapping {
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t prot = 0;
    std::uint32_t port = 0;
};
void Encode(XdrWriter& out, const Mapping& m);
bool Decode(XdrReader& in, Mapping& m);

/// @brief rpcbind's (v3/v4) rpcb: {prog, vers, netid, universal address, owner}.
struct Rpcb {
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::string netid; // "tcp", "udp", "tcp6", ...
    std::string addr;  // universal address, "h1.h2.h3.h4.p1.p2"
    std::string owner;
};
void Encode(XdrWriter& out, const Rpcb& m);
bool Decode(XdrReader& in, Rpcb& m);

// "127.0.0.1.4.1" for 127.0.0.1 port 1025; `ipv4` in host byte order.
std::string UniversalAddress(std::uint32_t ipv4, std::uint16_t port);
// The port of an IPv4 universal address; nullopt when it is none.
std::optional<std::uint16_t> UniversalAddressPort(std::string_view addr);

} // namespace lan::pmap
