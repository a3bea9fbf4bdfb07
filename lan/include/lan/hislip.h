// HiSLIP (High-Speed LAN Instrument Protocol) messages: the 16-byte header, the message
// types and codes, and an incremental decoder for a byte stream from a peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lan::hislip {

inline constexpr int kDefaultPort = 4880;
inline constexpr std::size_t kHeaderSize = 16;
// Protocol version 1.0, as the upper 16 bits of Initialize's parameter carry it.
inline constexpr std::uint16_t kVersion10 = 0x0100;
// The client's first message id after initialisation and after a device clear; each Data,
// DataEnd or Trigger adds 2.
inline constexpr std::uint32_t kFirstMessageId = 0xFFFFFF00u;
// Control bit 0 of Data, DataEnd, Trigger and AsyncStatusQuery: the client has received the
// whole response to its previous message ("RMT delivered").
inline constexpr std::uint8_t kRmtDelivered = 0x01;

/// @brief The message types; the numbers are the protocol's.
enum class Type : std::uint8_t {
    Initialize = 0,
    InitializeResponse = 1,
    FatalError = 2,
    Error = 3,
    AsyncLock = 4,
    AsyncLockResponse = 5,
    Data = 6,
    DataEnd = 7,
    DeviceClearComplete = 8,
    DeviceClearAcknowledge = 9,
    AsyncRemoteLocalControl = 10,
    AsyncRemoteLocalResponse = 11,
    Trigger = 12,
    Interrupted = 13,
    AsyncInterrupted = 14,
    AsyncMaximumMessageSize = 15,
    AsyncMaximumMessageSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncServiceRequest = 20,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23,
    AsyncLockInfo = 24,
    AsyncLockInfoResponse = 25,
};
inline constexpr std::uint8_t kLastType = 25;

/// @brief Error's control code: the peer goes on after it.
enum class ErrorCode : std::uint8_t {
    Unidentified = 0,
    UnrecognizedType = 1,
    UnrecognizedControl = 2,
    UnrecognizedVendorMessage = 3,
    MessageTooLarge = 4,
};

/// @brief FatalError's control code: the sender closes both channels after it.
enum class FatalCode : std::uint8_t {
    Unidentified = 0,
    PoorlyFormedHeader = 1,
    NoBothChannels = 2,
    InvalidInitialization = 3,
    MaximumClients = 4,
};

/// @brief AsyncLockResponse's control code.
enum class LockResult : std::uint8_t { Failure = 0, Success = 1, SuccessShared = 2, Error = 3 };

/// @brief One message's header; `length` is the payload's byte count.
struct Header {
    std::uint8_t type = 0;
    std::uint8_t control = 0;
    std::uint32_t parameter = 0;
    std::uint64_t length = 0;
};

// One whole message: header then payload, every field big-endian.
std::string Encode(Type type, std::uint8_t control, std::uint32_t parameter,
                   std::string_view payload = {});
// Appends only the header of a message whose `length` payload bytes the caller sends next.
void AppendHeader(std::string& out, Type type, std::uint8_t control, std::uint32_t parameter,
                  std::uint64_t length);
// An 8-byte big-endian number (AsyncMaximumMessageSize's payload), and back: false unless
// `payload` is exactly 8 bytes.
std::string EncodeU64(std::uint64_t value);
bool DecodeU64(std::string_view payload, std::uint64_t& value);

// The protocol's name of a message type, "type N" for others (for logs).
std::string TypeName(std::uint8_t type);

/// @brief Cuts a peer's byte stream into messages, however the bytes are split.
///
/// The payload length a peer sends is compared with the largest payload this side accepts
/// before a byte of room is taken for it: a longer message is reported as TooLarge and its
/// payload skipped as it arrives, never held. A header that does not begin with "HS" makes
/// the stream unusable (the protocol has no way to find the next header): BadHeader, for
/// good.
class Decoder {
public:
    enum class Status {
        NeedMore,  // every byte given was taken; the message is not complete yet
        Message,   // header() and payload() hold a whole message
        TooLarge,  // header() is a message over the maximum; its payload is being skipped
        BadHeader, // the stream is not HiSLIP; nothing more comes of it
    };

    explicit Decoder(std::uint64_t maxPayload) : m_maxPayload(maxPayload) {}

    // The largest payload accepted from now on (a message already begun keeps its verdict).
    void SetMaxPayload(std::uint64_t maxPayload) { m_maxPayload = maxPayload; }
    std::uint64_t MaxPayload() const { return m_maxPayload; }

    // Takes bytes from the front of `data` until a message is complete, a verdict is due or
    // the bytes run out, and drops them from `data`. A Message stays in header()/payload()
    // until the next call.
    Status Feed(std::string_view& data);

    const Header& header() const { return m_header; }
    std::string& payload() { return m_payload; }
    // True between messages: no byte of a next message has arrived yet.
    bool AtBoundary() const { return m_state == State::Header && m_headerFill == 0; }

private:
    enum class State { Header, Payload, Skip, Broken };

    std::uint64_t m_maxPayload;
    State m_state = State::Header;
    unsigned char m_headerBytes[kHeaderSize] = {};
    std::size_t m_headerFill = 0;
    Header m_header;
    std::string m_payload;
    std::uint64_t m_skipLeft = 0;
};

} // namespace lan::hislip
