// The client side of HiSLIP, synchronized mode. A session is two TCP connections to the
// instrument's port (4880 unless the name gives another): the synchronous channel carries
// program and response messages as Data messages, the last of each with END (DataEnd); the
// asynchronous channel carries what must pass a transfer under way: device clear, status
// byte, locks.
//
// Opening: Initialize (our version 1.0, our vendor id, the sub-address "hislip0") on the
// synchronous channel gives the negotiated version and a session id; AsyncInitialize with
// that id binds the asynchronous channel; AsyncMaximumMessageSize tells each side the
// largest payload the other takes. Messages this side sends never exceed the server's; a
// message from the server that exceeds ours is a broken server, and the session ends.
//
// Every Data, DataEnd and Trigger carries a message id, counted from 0xFFFFFF00 up by 2 and
// reset by device clear. The server answers with the id of the message that asked, so a
// late response to a message that was superseded (after a time-out, say) is known and
// dropped, never taken for the next query's. Interrupted says the server dropped a
// response because a new message came first. The first message after a whole response sets
// "RMT delivered", which lets the server clear MAV.
#include "hislip_link.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace simvisa {
namespace {

namespace hs = lan::hislip;

// Our vendor id in Initialize: "SV", the simulated VISA.
constexpr std::uint16_t kVendorId = 0x5356;

void Release(std::string& s) { std::string().swap(s); }

// When a write that waits `timeoutMs` (VI_TMO_INFINITE: for ever) gives up.
Clock::time_point WriteDeadline(ViUInt32 timeoutMs)
{
    if (timeoutMs == VI_TMO_INFINITE) return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count());
}

// A connected socket to host:port by `deadline`, or kNoSocket.
platform::Socket ConnectTcp(const std::string& host, int port, Clock::time_point deadline)
{
    if (!platform::StartSockets()) return platform::kNoSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    if (getaddrinfo(bare.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 ||
        found == nullptr)
        return platform::kNoSocket;
    platform::Socket fd = platform::kNoSocket;
    for (addrinfo* a = found; a != nullptr && fd == platform::kNoSocket; a = a->ai_next) {
        fd = platform::OpenSocket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == platform::kNoSocket) continue;
        int rc = connect(fd, a->ai_addr, static_cast<socklen_t>(a->ai_addrlen));
        if (rc != 0 && platform::ConnectInProgress(platform::LastSocketError())) {
            platform::PollEntry p{fd, POLLOUT, 0};
            rc = platform::PollSockets(&p, 1, RemainingMs(deadline)) == 1 ? 0 : -1;
            if (rc == 0 && ((p.revents & POLLOUT) == 0 || platform::PendingSocketError(fd) != 0))
                rc = -1;
        }
        if (rc != 0) {
            platform::CloseSocket(fd);
            fd = platform::kNoSocket;
        }
    }
    freeaddrinfo(found);
    if (fd != platform::kNoSocket) platform::SetSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    return fd;
}

bool Is(const hs::Header& h, hs::Type type) { return h.type == static_cast<std::uint8_t>(type); }

} // namespace

std::optional<HislipDevice> ParseHislipDevice(std::string_view lanDevice)
{
    constexpr std::string_view kPrefix = "hislip";
    if (lanDevice.size() <= kPrefix.size()) return std::nullopt;
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(lanDevice[i])) != kPrefix[i])
            return std::nullopt;
    HislipDevice device;
    const std::size_t comma = lanDevice.find(',');
    const std::string_view sub = lanDevice.substr(0, comma);
    // "hislip" and a number, as the device's sub-addresses are numbered.
    if (sub.size() == kPrefix.size() || !std::all_of(sub.begin() + kPrefix.size(), sub.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    device.subAddress = std::string(sub);
    if (comma != std::string_view::npos) {
        const std::string_view text = lanDevice.substr(comma + 1);
        int port = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 1 ||
            port > 65535)
            return std::nullopt;
        device.port = port;
    }
    return device;
}

std::unique_ptr<HislipLink> HislipLink::Open(const std::string& host, std::string_view lanDevice,
                                             std::chrono::milliseconds timeout, ViStatus& status)
{
    const auto device = ParseHislipDevice(lanDevice);
    if (!device) {
        status = VI_ERROR_RSRC_NFOUND;
        return nullptr;
    }
    return Connect(host, device->port, device->subAddress, timeout, status);
}

HislipLink::HislipLink(platform::Socket sync, platform::Socket async) : m_sync(sync), m_async(async)
{
}

HislipLink::~HislipLink()
{
    platform::CloseSocket(m_sync.fd);
    platform::CloseSocket(m_async.fd);
}

std::unique_ptr<HislipLink> HislipLink::Connect(const std::string& host, int port,
                                                const std::string& subAddress,
                                                std::chrono::milliseconds timeout, ViStatus& status)
{
    status = VI_ERROR_RSRC_NFOUND;
    const Clock::time_point deadline = Clock::now() + timeout;
    const platform::Socket sync = ConnectTcp(host, port, deadline);
    if (sync == platform::kNoSocket) return nullptr;
    std::unique_ptr<HislipLink> link(new HislipLink(sync, platform::kNoSocket));

    // A FatalError during opening says why the server will not have us.
    const auto refused = [&](const hs::Header& h) {
        status = h.control == static_cast<std::uint8_t>(hs::FatalCode::MaximumClients)
                     ? VI_ERROR_RSRC_BUSY
                     : VI_ERROR_RSRC_NFOUND;
        return nullptr;
    };
    const auto failed = [&](ViStatus got) {
        status = got == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
        return nullptr;
    };

    Channel& s = link->m_sync;
    ViStatus got =
        link->Send(s,
                   hs::Encode(hs::Type::Initialize, 0,
                              std::uint32_t{hs::kVersion10} << 16 | kVendorId, subAddress),
                   deadline);
    if (got == VI_SUCCESS) got = link->Receive(s, deadline);
    if (got < VI_SUCCESS) return failed(got);
    if (Is(s.decoder.header(), hs::Type::FatalError)) return refused(s.decoder.header());
    if (!Is(s.decoder.header(), hs::Type::InitializeResponse)) return nullptr;
    link->m_version = static_cast<std::uint16_t>(s.decoder.header().parameter >> 16);
    link->m_sessionId = static_cast<std::uint16_t>(s.decoder.header().parameter & 0xFFFF);

    link->m_async.fd = ConnectTcp(host, port, deadline);
    if (link->m_async.fd == platform::kNoSocket) return nullptr;
    Channel& a = link->m_async;
    got = link->Send(a, hs::Encode(hs::Type::AsyncInitialize, 0, link->m_sessionId), deadline);
    if (got == VI_SUCCESS) got = link->Receive(a, deadline);
    if (got < VI_SUCCESS) return failed(got);
    if (Is(a.decoder.header(), hs::Type::FatalError)) return refused(a.decoder.header());
    if (!Is(a.decoder.header(), hs::Type::AsyncInitializeResponse)) return nullptr;

    got = link->Send(
        a, hs::Encode(hs::Type::AsyncMaximumMessageSize, 0, 0, hs::EncodeU64(kMaxPayload)),
        deadline);
    if (got == VI_SUCCESS) got = link->Receive(a, deadline);
    if (got < VI_SUCCESS) return failed(got);
    std::uint64_t serverMax = 0;
    if (!Is(a.decoder.header(), hs::Type::AsyncMaximumMessageSizeResponse) ||
        !hs::DecodeU64(a.decoder.payload(), serverMax))
        return nullptr;
    // A server that takes nothing could never be written to; one byte per message is the
    // least that works.
    link->m_serverMax = std::max<std::uint64_t>(serverMax, 1);
    status = VI_SUCCESS;
    return link;
}

ViStatus HislipLink::Send(Channel& ch, const std::string& bytes, Clock::time_point deadline)
{
    if (m_lost) return VI_ERROR_CONN_LOST;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = platform::SendSome(ch.fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int error = n < 0 ? platform::LastSocketError() : 0;
        if (n < 0 && platform::Interrupted(error)) continue;
        if (n < 0 && platform::WouldBlock(error)) {
            platform::PollEntry p{ch.fd, POLLOUT, 0};
            if (platform::PollSockets(&p, 1, RemainingMs(deadline)) == 1) continue;
            // Part of a message is out: the stream cannot carry another one after it.
            if (sent > 0) m_lost = true;
            return VI_ERROR_TMO;
        }
        m_lost = true;
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

// The next whole message on `ch` into its decoder's header() and payload().
ViStatus HislipLink::Receive(Channel& ch, Clock::time_point deadline)
{
    for (;;) {
        if (!ch.in.empty()) {
            std::string_view rest(ch.in);
            const auto result = ch.decoder.Feed(rest);
            ch.in.erase(0, ch.in.size() - rest.size());
            if (result == hs::Decoder::Status::Message) return VI_SUCCESS;
            if (result != hs::Decoder::Status::NeedMore) {
                // Not HiSLIP, or a message over the size we announced: nothing after it can
                // be trusted.
                m_lost = true;
                Release(ch.in);
                return VI_ERROR_IO;
            }
        }
        if (m_lost) return VI_ERROR_CONN_LOST;
        // A read of the synchronous channel gives way to a device clear from another
        // thread, which needs that channel for its handshake: it looks up now and then.
        if (&ch == &m_sync && m_clearWaiting) return VI_ERROR_ABORT;
        const int left = RemainingMs(deadline);
        platform::PollEntry p{ch.fd, POLLIN, 0};
        const int ready = platform::PollSockets(&p, 1, &ch == &m_sync ? std::min(left, 50) : left);
        if (ready == 0 && left <= 50) return VI_ERROR_TMO;
        if (ready == 0) continue;
        if (ready < 0) {
            if (platform::Interrupted(platform::LastSocketError())) continue;
            return VI_ERROR_IO;
        }
        char chunk[65536];
        const long n = platform::ReceiveSome(ch.fd, chunk, sizeof chunk);
        if (n > 0) {
            ch.in.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            m_lost = true;
        } else {
            const int error = platform::LastSocketError();
            if (!platform::Interrupted(error) && !platform::WouldBlock(error)) m_lost = true;
        }
    }
}

std::uint8_t HislipLink::TakeRmt() { return m_delivered.exchange(false) ? hs::kRmtDelivered : 0; }

ViStatus HislipLink::Write(std::string_view bytes, bool end)
{
    std::lock_guard lock(m_sync.mutex);
    if (m_lost) return VI_ERROR_CONN_LOST;
    // A new message ends the exchange before it: what is left of that response is dropped
    // here, and by the server, which says so with Interrupted.
    Release(m_partial);
    const Clock::time_point deadline = WriteDeadline(m_writeTimeoutMs);
    std::size_t pos = 0;
    std::string out;
    do {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - pos, m_serverMax));
        const bool last = pos + n == bytes.size();
        const std::uint32_t id = m_nextId;
        m_nextId += 2;
        out.clear();
        hs::AppendHeader(out, last && end ? hs::Type::DataEnd : hs::Type::Data, TakeRmt(), id, n);
        out.append(bytes.substr(pos, n));
        m_lastId = id;
        const ViStatus status = Send(m_sync, out, deadline);
        if (status < VI_SUCCESS) return status;
        pos += n;
    } while (pos < bytes.size());
    return VI_SUCCESS;
}

ViStatus HislipLink::Read(Clock::time_point deadline, std::string& message)
{
    std::lock_guard lock(m_sync.mutex);
    for (;;) {
        const ViStatus status = Receive(m_sync, deadline);
        if (status < VI_SUCCESS) return status;
        const hs::Header& h = m_sync.decoder.header();
        if (Is(h, hs::Type::Data) || Is(h, hs::Type::DataEnd)) {
            if (h.parameter != m_lastId) continue; // a response to a message superseded
            if (m_partial.size() + m_sync.decoder.payload().size() > kMaxResponse) {
                Release(m_partial);
                m_lost = true;
                return VI_ERROR_IO;
            }
            m_partial += m_sync.decoder.payload();
            if (Is(h, hs::Type::DataEnd)) {
                message = std::move(m_partial);
                Release(m_partial);
                m_delivered = true;
                return VI_SUCCESS;
            }
        } else if (Is(h, hs::Type::Interrupted)) {
            Release(m_partial);
        } else if (Is(h, hs::Type::Error)) {
            Release(m_partial);
            return VI_ERROR_IO;
        } else if (Is(h, hs::Type::FatalError)) {
            Release(m_partial);
            m_lost = true;
            return VI_ERROR_IO;
        }
        // Anything else has no place in a response: skipped.
    }
}

ViStatus HislipLink::AsyncExchange(const std::string& request, hs::Type answer,
                                   Clock::time_point deadline, hs::Header& header,
                                   std::string* payload)
{
    std::lock_guard lock(m_async.mutex);
    ViStatus status = Send(m_async, request, deadline);
    while (status == VI_SUCCESS) {
        status = Receive(m_async, deadline);
        if (status < VI_SUCCESS) break;
        const hs::Header& h = m_async.decoder.header();
        if (h.type == static_cast<std::uint8_t>(answer)) {
            header = h;
            if (payload != nullptr) *payload = m_async.decoder.payload();
            return VI_SUCCESS;
        }
        if (Is(h, hs::Type::FatalError)) m_lost = true;
        if (Is(h, hs::Type::Error) || Is(h, hs::Type::FatalError)) return VI_ERROR_IO;
        // AsyncInterrupted and AsyncServiceRequest come when they will: not the answer.
    }
    return status;
}

void HislipLink::Clear() { ClearDevice(Clock::now() + std::chrono::seconds(10)); }

ViStatus HislipLink::ClearDevice(Clock::time_point deadline)
{
    hs::Header h;
    ViStatus status = AsyncExchange(hs::Encode(hs::Type::AsyncDeviceClear, 0, 0),
                                    hs::Type::AsyncDeviceClearAcknowledge, deadline, h);
    if (status < VI_SUCCESS) return status;
    // A read waiting on the synchronous channel ends (VI_ERROR_ABORT): the server has
    // dropped the response it waited for.
    ++m_clearWaiting;
    std::unique_lock lock(m_sync.mutex);
    --m_clearWaiting;
    Release(m_partial);
    // Control 0: we ask for synchronized mode again.
    status = Send(m_sync, hs::Encode(hs::Type::DeviceClearComplete, 0, 0), deadline);
    while (status == VI_SUCCESS) {
        status = Receive(m_sync, deadline);
        if (status < VI_SUCCESS) break;
        const hs::Header& r = m_sync.decoder.header();
        if (Is(r, hs::Type::DeviceClearAcknowledge)) {
            m_nextId = hs::kFirstMessageId;
            m_lastId = hs::kFirstMessageId - 2;
            m_delivered = false;
            return VI_SUCCESS;
        }
        if (Is(r, hs::Type::FatalError)) {
            m_lost = true;
            return VI_ERROR_IO;
        }
        // Data the server had sent before the clear reached it: dropped.
    }
    return status;
}

ViStatus HislipLink::ReadStatusByte(Clock::time_point deadline, ViUInt16& stb)
{
    hs::Header h;
    const ViStatus status = AsyncExchange(
        hs::Encode(hs::Type::AsyncStatusQuery, m_delivered ? hs::kRmtDelivered : 0, m_lastId),
        hs::Type::AsyncStatusResponse, deadline, h);
    if (status < VI_SUCCESS) return status;
    stb = h.control;
    return VI_SUCCESS;
}

ViStatus HislipLink::Trigger()
{
    std::lock_guard lock(m_sync.mutex);
    if (m_lost) return VI_ERROR_CONN_LOST;
    Release(m_partial);
    const std::uint32_t id = m_nextId;
    m_nextId += 2;
    m_lastId = id;
    return Send(m_sync, hs::Encode(hs::Type::Trigger, TakeRmt(), id),
                WriteDeadline(m_writeTimeoutMs));
}

ViStatus HislipLink::Lock(const std::string& key, ViUInt32 lockTimeoutMs,
                          Clock::time_point deadline)
{
    // The server answers once the lock is granted or its time is up.
    deadline = std::max(deadline, Clock::now() + std::chrono::milliseconds(lockTimeoutMs) +
                                      std::chrono::seconds(2));
    hs::Header h;
    const ViStatus status = AsyncExchange(hs::Encode(hs::Type::AsyncLock, 1, lockTimeoutMs, key),
                                          hs::Type::AsyncLockResponse, deadline, h);
    if (status < VI_SUCCESS) return status;
    switch (static_cast<hs::LockResult>(h.control)) {
    case hs::LockResult::Success:
    case hs::LockResult::SuccessShared:
        return VI_SUCCESS;
    case hs::LockResult::Failure:
        return VI_ERROR_TMO;
    default:
        return VI_ERROR_IO;
    }
}

ViStatus HislipLink::Unlock(Clock::time_point deadline)
{
    hs::Header h;
    const ViStatus status = AsyncExchange(hs::Encode(hs::Type::AsyncLock, 0, m_lastId),
                                          hs::Type::AsyncLockResponse, deadline, h);
    if (status < VI_SUCCESS) return status;
    const auto result = static_cast<hs::LockResult>(h.control);
    if (result == hs::LockResult::Success || result == hs::LockResult::SuccessShared)
        return VI_SUCCESS;
    return VI_ERROR_SESN_NLOCKED;
}

} // namespace simvisa
