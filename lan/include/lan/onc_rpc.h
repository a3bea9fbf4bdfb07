// ONC RPC version 2 (RFC 5531): call and reply headers, and the record marking that carries
// RPC messages over TCP.
//
// A call: xid, CALL (0), RPC version 2, program, version, procedure, credentials and
// verifier (flavour + opaque body of at most 400 bytes each), then the procedure's
// arguments. A reply: xid, REPLY (1), then either MSG_ACCEPTED (0) with a verifier and an
// accept status (results follow SUCCESS; PROG_MISMATCH carries the lowest and highest
// version served) or MSG_DENIED (1) with RPC_MISMATCH (low, high) or AUTH_ERROR.
//
// Over TCP each message is a record of one or more fragments; a fragment is a 4-byte
// big-endian header (bit 31: last fragment of the record, bits 0-30: its length) and its
// bytes. A receiver joins fragments until the last; a record larger than the receiver's
// cap is refused before anything of that size is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lan {

inline constexpr std::uint32_t kRpcVersion = 2;
inline constexpr std::size_t kMaxAuthBody = 400; // RFC 5531: an opaque_auth body's bound

enum class AcceptStat : std::uint32_t {
    Success = 0,
    ProgUnavail = 1,
    ProgMismatch = 2,
    ProcUnavail = 3,
    GarbageArgs = 4,
    SystemErr = 5,
};

/// @brief A decoded RPC call; `args` points into the record it came from.
struct RpcCall {
    std::uint32_t xid = 0;
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t proc = 0;
    std::string_view args;
};

enum class CallDecode {
    Ok,
    NotACall,        // a reply, or a message type that is neither: dropped, not answered
    WrongRpcVersion, // answered with MSG_DENIED / RPC_MISMATCH (xid is valid)
    Garbage,         // too short or a malformed header: nothing to answer
};

// Decodes a call's header; on Ok `call` holds it. On WrongRpcVersion `call.xid` is set.
CallDecode DecodeCall(std::string_view message, RpcCall& call);
// A call with AUTH_NONE credentials and verifier.
std::string EncodeCall(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                       std::uint32_t proc, std::string_view args);

// An accepted reply with a null verifier; `results` follow SUCCESS (and are the
// mismatch_info for PROG_MISMATCH, see EncodeProgMismatch).
std::string EncodeAcceptedReply(std::uint32_t xid, AcceptStat stat, std::string_view results = {});
std::string EncodeProgMismatch(std::uint32_t xid, std::uint32_t low, std::uint32_t high);
// MSG_DENIED, RPC_MISMATCH: this side speaks RPC version 2 only.
std::string EncodeRpcMismatch(std::uint32_t xid);

/// @brief A decoded reply; `results` points into the record it came from.
struct RpcReply {
    std::uint32_t xid = 0;
    bool accepted = false; // MSG_ACCEPTED; else denied (RPC_MISMATCH or AUTH_ERROR)
    AcceptStat stat = AcceptStat::Success;
    std::uint32_t low = 0; // PROG_MISMATCH / RPC_MISMATCH: versions served
    std::uint32_t high = 0;
    std::string_view results; // after SUCCESS
};
// nullopt when the message is no well-formed reply.
std::optional<RpcReply> DecodeReply(std::string_view message);

// One record: the message in fragments of at most `maxFragment` bytes (at least one
// fragment, the last one marked).
std::string EncodeRecord(std::string_view message, std::size_t maxFragment = 0x7FFFFFFF);

/// @brief Joins the fragments of records arriving over a stream, bounded by a cap on the
/// record's size.
///
/// Feed() takes bytes as they come and stops at the end of a record, so a caller handles
/// one record before reading on; what it did not take is given again later. A record that
/// would pass the cap fails the stream (the connection is to be closed): nothing of its
/// size is held first.
class RecordReader {
public:
    explicit RecordReader(std::size_t maxRecord) : m_nMax(maxRecord) {}

    // Consumes a prefix of `bytes` and says how long it was; stops after a record's last
    // fragment.
    std::size_t Feed(std::string_view bytes);
    bool HasRecord() const { return m_bComplete; }
    // The complete record; the reader then waits for the next.
    std::string TakeRecord();
    bool Failed() const { return m_bFailed; }
    // Bytes of a record begun and not complete (0 between records).
    bool Partial() const { return m_nHeader > 0 || m_bInFragment || !m_strRecord.empty(); }

private:
    std::size_t m_nMax;
    std::string m_strRecord;
    unsigned char m_header[4] = {};
    std::size_t m_nHeader = 0;   // header bytes received of the next fragment
    std::size_t m_nFragLeft = 0; // bytes of the current fragment still to come
    bool m_bInFragment = false;
    bool m_bLast = false; // the current fragment ends the record
    bool m_bComplete = false;
    bool m_bFailed = false;
};

} // namespace lan
