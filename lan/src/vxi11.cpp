// The XDR of VXI-11's messages and of the portmapper's.
#include "lan/vxi11.h"

#include <charconv>

namespace lan::vxi11 {
namespace {

bool GetString(XdrReader& in, std::string& s, std::size_t maxLength)
{
    std::string_view v;
    if (!in.GetOpaque(v, maxLength)) return false;
    s.assign(v);
    return true;
}

// A char carried in a word.
bool GetByte(XdrReader& in, std::uint8_t& b)
{
    std::uint32_t u = 0;
    if (!in.GetU32(u)) return false;
    b = static_cast<std::uint8_t>(u); // clients put a signed char here: keep its low byte
    return true;
}

} // namespace

void Encode(XdrWriter& out, const CreateLinkParms& m)
{
    out.PutI32(m.clientId);
    out.PutBool(m.lockDevice);
    out.PutU32(m.lockTimeout);
    out.PutOpaque(m.device);
}
void Encode(XdrWriter& out, const CreateLinkResp& m)
{
    out.PutI32(m.error);
    out.PutI32(m.lid);
    out.PutU32(m.abortPort);
    out.PutU32(m.maxRecvSize);
}
void Encode(XdrWriter& out, const DeviceWriteParms& m)
{
    out.PutI32(m.lid);
    out.PutU32(m.ioTimeout);
    out.PutU32(m.lockTimeout);
    out.PutU32(m.flags);
    out.PutOpaque(m.data);
}
void Encode(XdrWriter& out, const DeviceWriteResp& m)
{
    out.PutI32(m.error);
    out.PutU32(m.size);
}
void Encode(XdrWriter& out, const DeviceReadParms& m)
{
    out.PutI32(m.lid);
    out.PutU32(m.requestSize);
    out.PutU32(m.ioTimeout);
    out.PutU32(m.lockTimeout);
    out.PutU32(m.flags);
    out.PutU32(m.termChar);
}
void Encode(XdrWriter& out, const DeviceReadResp& m)
{
    out.PutI32(m.error);
    out.PutU32(m.reason);
    out.PutOpaque(m.data);
}
void Encode(XdrWriter& out, const DeviceGenericParms& m)
{
    out.PutI32(m.lid);
    out.PutU32(m.flags);
    out.PutU32(m.lockTimeout);
    out.PutU32(m.ioTimeout);
}
void Encode(XdrWriter& out, const DeviceReadStbResp& m)
{
    out.PutI32(m.error);
    out.PutU32(m.stb);
}
void Encode(XdrWriter& out, const DeviceLockParms& m)
{
    out.PutI32(m.lid);
    out.PutU32(m.flags);
    out.PutU32(m.lockTimeout);
}

bool Decode(XdrReader& in, CreateLinkParms& m)
{
    // lockDevice is a bool; clients are known to send other non-zero values for true.
    std::uint32_t lock = 0;
    const bool ok = in.GetI32(m.clientId) && in.GetU32(lock) && in.GetU32(m.lockTimeout) &&
                    GetString(in, m.device, kMaxDeviceName);
    m.lockDevice = lock != 0;
    return ok;
}
bool Decode(XdrReader& in, CreateLinkResp& m)
{
    return in.GetI32(m.error) && in.GetI32(m.lid) && in.GetU32(m.abortPort) &&
           in.GetU32(m.maxRecvSize);
}
bool Decode(XdrReader& in, DeviceWriteParms& m, std::size_t maxData)
{
    return in.GetI32(m.lid) && in.GetU32(m.ioTimeout) && in.GetU32(m.lockTimeout) &&
           in.GetU32(m.flags) && GetString(in, m.data, maxData);
}
bool Decode(XdrReader& in, DeviceWriteResp& m) { return in.GetI32(m.error) && in.GetU32(m.size); }
bool Decode(XdrReader& in, DeviceReadParms& m)
{
    return in.GetI32(m.lid) && in.GetU32(m.requestSize) && in.GetU32(m.ioTimeout) &&
           in.GetU32(m.lockTimeout) && in.GetU32(m.flags) && GetByte(in, m.termChar);
}
bool Decode(XdrReader& in, DeviceReadResp& m, std::size_t maxData)
{
    return in.GetI32(m.error) && in.GetU32(m.reason) && GetString(in, m.data, maxData);
}
bool Decode(XdrReader& in, DeviceGenericParms& m)
{
    return in.GetI32(m.lid) && in.GetU32(m.flags) && in.GetU32(m.lockTimeout) &&
           in.GetU32(m.ioTimeout);
}
bool Decode(XdrReader& in, DeviceReadStbResp& m)
{
    return in.GetI32(m.error) && GetByte(in, m.stb);
}
bool Decode(XdrReader& in, DeviceLockParms& m)
{
    return in.GetI32(m.lid) && in.GetU32(m.flags) && in.GetU32(m.lockTimeout);
}

} // namespace lan::vxi11

namespace lan::pmap {
namespace {

constexpr std::size_t kMaxRpcbString = 256;

bool GetString(XdrReader& in, std::string& s)
{
    std::string_view v;
    if (!in.GetOpaque(v, kMaxRpcbString)) return false;
    s.assign(v);
    return true;
}

} // namespace

void Encode(XdrWriter& out, const Mapping& m)
{
    out.PutU32(m.prog);
    out.PutU32(m.vers);
    out.PutU32(m.prot);
    out.PutU32(m.port);
}
bool Decode(XdrReader& in, Mapping& m)
{
    return in.GetU32(m.prog) && in.GetU32(m.vers) && in.GetU32(m.prot) && in.GetU32(m.port);
}
void Encode(XdrWriter& out, const Rpcb& m)
{
    out.PutU32(m.prog);
    out.PutU32(m.vers);
    out.PutOpaque(m.netid);
    out.PutOpaque(m.addr);
    out.PutOpaque(m.owner);
}
bool Decode(XdrReader& in, Rpcb& m)
{
    return in.GetU32(m.prog) && in.GetU32(m.vers) && GetString(in, m.netid) &&
           GetString(in, m.addr) && GetString(in, m.owner);
}

std::string UniversalAddress(std::uint32_t ipv4, std::uint16_t port)
{
    return std::to_string(ipv4 >> 24) + "." + std::to_string((ipv4 >> 16) & 0xFF) + "." +
           std::to_string((ipv4 >> 8) & 0xFF) + "." + std::to_string(ipv4 & 0xFF) + "." +
           std::to_string(port >> 8) + "." + std::to_string(port & 0xFF);
}

std::optional<std::uint16_t> UniversalAddressPort(std::string_view addr)
{
    // Six decimal parts of 0 ... 255: four of the host, then the port's high and low byte.
    unsigned parts[6] = {};
    const char* p = addr.data();
    const char* const end = addr.data() + addr.size();
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
        const auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || next == p || parts[i] > 255) return std::nullopt;
        p = next;
    }
    if (p != end) return std::nullopt;
    return static_cast<std::uint16_t>(parts[4] << 8 | parts[5]);
}

} // namespace lan::pmap
