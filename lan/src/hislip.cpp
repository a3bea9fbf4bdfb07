// HiSLIP framing. Every message on either channel is a 16-byte header and a payload:
//
//   'H' 'S'  type (1)  control code (1)  message parameter (4)  payload length (8)
//
// all numbers big-endian. Nothing else delimits a message, so a stream whose header does
// not start with "HS" cannot be resynchronised: the receiver answers FatalError and closes.
// The payload length is the peer's word alone, up to 2^64 - 1; each side announces the
// largest payload it takes (AsyncMaximumMessageSize) and answers a longer one with Error
// "message too large" while it discards the payload unread.
#include "lan/hislip.h"

#include <algorithm>

namespace lan::hislip {
namespace {

constexpr const char* kTypeNames[] = {
    "Initialize",
    "InitializeResponse",
    "FatalError",
    "Error",
    "AsyncLock",
    "AsyncLockResponse",
    "Data",
    "DataEnd",
    "DeviceClearComplete",
    "DeviceClearAcknowledge",
    "AsyncRemoteLocalControl",
    "AsyncRemoteLocalResponse",
    "Trigger",
    "Interrupted",
    "AsyncInterrupted",
    "AsyncMaximumMessageSize",
    "AsyncMaximumMessageSizeResponse",
    "AsyncInitialize",
    "AsyncInitializeResponse",
    "AsyncDeviceClear",
    "AsyncServiceRequest",
    "AsyncStatusQuery",
    "AsyncStatusResponse",
    "AsyncDeviceClearAcknowledge",
    "AsyncLockInfo",
    "AsyncLockInfoResponse",
};
static_assert(sizeof kTypeNames / sizeof kTypeNames[0] == kLastType + 1);

// A payload is given room as it arrives, at most this much ahead: a peer announcing a large
// message that never comes costs little.
constexpr std::size_t kReserveAhead = 64 * 1024;

void PutBig(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t GetBig(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

} // namespace

void AppendHeader(std::string& out, Type type, std::uint8_t control, std::uint32_t parameter,
                  std::uint64_t length)
{
    out += "HS";
    out.push_back(static_cast<char>(type));
    out.push_back(static_cast<char>(control));
    PutBig(out, parameter, 4);
    PutBig(out, length, 8);
}

std::string Encode(Type type, std::uint8_t control, std::uint32_t parameter,
                   std::string_view payload)
{
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    AppendHeader(out, type, control, parameter, payload.size());
    out += payload;
    return out;
}

std::string EncodeU64(std::uint64_t value)
{
    std::string out;
    PutBig(out, value, 8);
    return out;
}

bool DecodeU64(std::string_view payload, std::uint64_t& value)
{
    if (payload.size() != 8) return false;
    value = GetBig(reinterpret_cast<const unsigned char*>(payload.data()), 8);
    return true;
}

std::string TypeName(std::uint8_t type)
{
    if (type <= kLastType) return kTypeNames[type];
    return "type " + std::to_string(type);
}

Decoder::Status Decoder::Feed(std::string_view& data)
{
    if (m_state == State::Broken) return Status::BadHeader;
    for (;;) {
        switch (m_state) {
        case State::Header: {
            if (m_headerFill == 0) std::string().swap(m_payload); // the last message is gone
            const std::size_t n = std::min(kHeaderSize - m_headerFill, data.size());
            std::copy_n(data.data(), n, m_headerBytes + m_headerFill);
            m_headerFill += n;
            data.remove_prefix(n);
            // "HS" is checked as soon as it is there, so garbage is refused at once.
            if ((m_headerFill >= 1 && m_headerBytes[0] != 'H') ||
                (m_headerFill >= 2 && m_headerBytes[1] != 'S')) {
                m_state = State::Broken;
                return Status::BadHeader;
            }
            if (m_headerFill < kHeaderSize) return Status::NeedMore;
            m_headerFill = 0;
            m_header.type = m_headerBytes[2];
            m_header.control = m_headerBytes[3];
            m_header.parameter = static_cast<std::uint32_t>(GetBig(m_headerBytes + 4, 4));
            m_header.length = GetBig(m_headerBytes + 8, 8);
            if (m_header.length > m_maxPayload) {
                m_state = State::Skip;
                m_skipLeft = m_header.length;
                return Status::TooLarge;
            }
            if (m_header.length == 0) return Status::Message;
            m_payload.reserve(
                static_cast<std::size_t>(std::min<std::uint64_t>(m_header.length, kReserveAhead)));
            m_state = State::Payload;
            break;
        }
        case State::Payload: {
            const std::uint64_t left = m_header.length - m_payload.size();
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, data.size()));
            m_payload.append(data.data(), n);
            data.remove_prefix(n);
            if (m_payload.size() < m_header.length) return Status::NeedMore;
            m_state = State::Header;
            return Status::Message;
        }
        case State::Skip: {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_skipLeft, data.size()));
            m_skipLeft -= n;
            data.remove_prefix(n);
            if (m_skipLeft > 0) return Status::NeedMore;
            m_state = State::Header;
            break;
        }
        case State::Broken:
            return Status::BadHeader;
        }
        if (data.empty()) return Status::NeedMore;
    }
}

} // namespace lan::hislip
