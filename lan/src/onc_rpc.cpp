// ONC RPC headers and record marking.
#include "lan/onc_rpc.h"

#include "lan/xdr.h"

namespace lan {
namespace {

constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kReply = 1;
constexpr std::uint32_t kMsgAccepted = 0;
constexpr std::uint32_t kMsgDenied = 1;
constexpr std::uint32_t kRpcMismatch = 0;
constexpr std::uint32_t kAuthNone = 0;
constexpr std::uint32_t kLastFragment = 0x80000000u;

bool SkipAuth(XdrReader& in)
{
    std::uint32_t flavour = 0;
    return in.GetU32(flavour) && in.SkipOpaque(kMaxAuthBody);
}

void PutNullAuth(XdrWriter& out)
{
    out.PutU32(kAuthNone);
    out.PutU32(0);
}

XdrWriter ReplyHeader(std::uint32_t xid, std::uint32_t replyStat)
{
    XdrWriter out;
    out.PutU32(xid);
    out.PutU32(kReply);
    out.PutU32(replyStat);
    return out;
}

} // namespace

CallDecode DecodeCall(std::string_view message, RpcCall& call)
{
    XdrReader in(message);
    std::uint32_t type = 0;
    std::uint32_t rpcvers = 0;
    if (!in.GetU32(call.xid) || !in.GetU32(type)) return CallDecode::Garbage;
    if (type != kCall) return CallDecode::NotACall;
    if (!in.GetU32(rpcvers)) return CallDecode::Garbage;
    if (rpcvers != kRpcVersion) return CallDecode::WrongRpcVersion;
    if (!in.GetU32(call.prog) || !in.GetU32(call.vers) || !in.GetU32(call.proc) || !SkipAuth(in) ||
        !SkipAuth(in))
        return CallDecode::Garbage;
    call.args = in.Rest();
    return CallDecode::Ok;
}

std::string EncodeCall(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                       std::uint32_t proc, std::string_view args)
{
    XdrWriter out;
    out.PutU32(xid);
    out.PutU32(kCall);
    out.PutU32(kRpcVersion);
    out.PutU32(prog);
    out.PutU32(vers);
    out.PutU32(proc);
    PutNullAuth(out);
    PutNullAuth(out);
    out.PutRaw(args);
    return out.Take();
}

std::string EncodeAcceptedReply(std::uint32_t xid, AcceptStat stat, std::string_view results)
{
    XdrWriter out = ReplyHeader(xid, kMsgAccepted);
    PutNullAuth(out);
    out.PutU32(static_cast<std::uint32_t>(stat));
    out.PutRaw(results);
    return out.Take();
}

std::string EncodeProgMismatch(std::uint32_t xid, std::uint32_t low, std::uint32_t high)
{
    XdrWriter info;
    info.PutU32(low);
    info.PutU32(high);
    return EncodeAcceptedReply(xid, AcceptStat::ProgMismatch, info.Bytes());
}

std::string EncodeRpcMismatch(std::uint32_t xid)
{
    XdrWriter out = ReplyHeader(xid, kMsgDenied);
    out.PutU32(kRpcMismatch);
    out.PutU32(kRpcVersion);
    out.PutU32(kRpcVersion);
    return out.Take();
}

std::optional<RpcReply> DecodeReply(std::string_view message)
{
    XdrReader in(message);
    RpcReply reply;
    std::uint32_t type = 0;
    std::uint32_t replyStat = 0;
    if (!in.GetU32(reply.xid) || !in.GetU32(type) || type != kReply || !in.GetU32(replyStat))
        return std::nullopt;
    if (replyStat == kMsgDenied) {
        std::uint32_t rejectStat = 0;
        if (!in.GetU32(rejectStat)) return std::nullopt;
        if (rejectStat == kRpcMismatch && !(in.GetU32(reply.low) && in.GetU32(reply.high)))
            return std::nullopt;
        return reply; // AUTH_ERROR's auth_stat is of no use to a caller with no credentials
    }
    if (replyStat != kMsgAccepted || !SkipAuth(in)) return std::nullopt;
    std::uint32_t stat = 0;
    if (!in.GetU32(stat) || stat > static_cast<std::uint32_t>(AcceptStat::SystemErr))
        return std::nullopt;
    reply.accepted = true;
    reply.stat = static_cast<AcceptStat>(stat);
    if (reply.stat == AcceptStat::ProgMismatch && !(in.GetU32(reply.low) && in.GetU32(reply.high)))
        return std::nullopt;
    reply.results = in.Rest();
    return reply;
}

std::string EncodeRecord(std::string_view message, std::size_t maxFragment)
{
    if (maxFragment == 0 || maxFragment > 0x7FFFFFFF) maxFragment = 0x7FFFFFFF;
    std::string out;
    out.reserve(message.size() + 4 * (message.size() / maxFragment + 1));
    do {
        const std::size_t n = std::min(maxFragment, message.size());
        const std::uint32_t header =
            static_cast<std::uint32_t>(n) | (n == message.size() ? kLastFragment : 0);
        const char word[4] = {static_cast<char>(header >> 24), static_cast<char>(header >> 16),
                              static_cast<char>(header >> 8), static_cast<char>(header)};
        out.append(word, 4);
        out.append(message.substr(0, n));
        message.remove_prefix(n);
    } while (!message.empty());
    return out;
}

std::size_t RecordReader::Feed(std::string_view bytes)
{
    std::size_t used = 0;
    while (!m_bComplete && !m_bFailed && used < bytes.size()) {
        if (!m_bInFragment) {
            m_header[m_nHeader++] = static_cast<unsigned char>(bytes[used++]);
            if (m_nHeader < 4) continue;
            m_nHeader = 0;
            const std::uint32_t h = std::uint32_t{m_header[0]} << 24 |
                                    std::uint32_t{m_header[1]} << 16 |
                                    std::uint32_t{m_header[2]} << 8 | std::uint32_t{m_header[3]};
            m_bLast = (h & kLastFragment) != 0;
            m_nFragLeft = h & ~kLastFragment;
            if (m_nFragLeft > m_nMax - m_strRecord.size()) {
                m_bFailed = true;
                break;
            }
            m_bInFragment = true;
        }
        const std::size_t n = std::min(m_nFragLeft, bytes.size() - used);
        m_strRecord.append(bytes.substr(used, n));
        used += n;
        m_nFragLeft -= n;
        if (m_nFragLeft == 0) {
            m_bInFragment = false;
            if (m_bLast) m_bComplete = true;
        }
    }
    return used;
}

std::string RecordReader::TakeRecord()
{
    m_bComplete = false;
    std::string record;
    record.swap(m_strRecord);
    return record;
}

} // namespace lan
