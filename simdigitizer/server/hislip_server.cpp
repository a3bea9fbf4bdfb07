// HislipServer: the HiSLIP side of the simulated instrument, in synchronized mode.
//
// A session is two TCP connections to one port. The first message on a new connection says
// which it is: Initialize opens a session on the synchronous channel (answered with the
// negotiated version and the session id), AsyncInitialize with that id attaches the
// asynchronous channel. Nothing else may come first (FatalError "invalid initialization
// sequence"), and the synchronous channel is not used before both exist (FatalError "without
// both channels").
//
// Program messages come as Data messages, the last one DataEnd; each carries a message id
// that the client counts up by 2. The response goes back as Data messages and a DataEnd
// carrying the id of the DataEnd that ended the query, each at most the size the client
// announced. Synchronized mode means one exchange at a time: a new message that arrives
// while a response is still owed discards that response, and the client hears of it on both
// channels (Interrupted, AsyncInterrupted) with the new message's id.
//
// Device clear is a handshake over both channels: AsyncDeviceClear is acknowledged on the
// asynchronous channel at once, the synchronous channel is then ignored until the client's
// DeviceClearComplete, which DeviceClearAcknowledge answers.
//
// A header that does not begin with "HS" is FatalError "poorly formed header"; a FatalError
// is sent, then both channels of the session are closed. A message type the server does not
// serve is answered with Error and skipped, so is a payload over kMaxPayload.
#include "hislip_server.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "client_slots.h"
#include "lan/hislip.h"
#include "platform/stop_request.h"

namespace simdig {
namespace {

namespace hs = lan::hislip;
using Clock = std::chrono::steady_clock;
using platform::kNoSocket;

// Received bytes held per connection before they are decoded (a locked-out session's input
// waits here); beyond it the connection is not read and TCP holds the client back.
constexpr std::size_t kMaxHeldInput = 64 * 1024;
// Connections that have not said what they are yet count too: a pair per session, and a
// few that are being opened.
constexpr std::size_t kMaxChannels = 2 * kMaxClientConnections + 4;
// A response goes out in Data messages of at most this, even to a client that takes more,
// so that an interruption or a clear waits for little.
constexpr std::uint64_t kMaxChunk = 1024 * 1024;
// Output a connection may have waiting: a response chunk and the answers to the control
// messages after it. A client that sends and does not read is not read from beyond it, so
// its answers cannot pile up.
constexpr std::size_t kMaxBacklog = kMaxChunk + kMaxHeldInput;

std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + platform::SocketErrorText(platform::LastSocketError()));
}

int PollTimeout(std::optional<Clock::time_point> due)
{
    if (!due) return -1;
    const auto now = Clock::now();
    if (*due <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

int Sooner(int a, int b)
{
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

void Release(std::string& s) { std::string().swap(s); }

bool Transient(int e) { return platform::WouldBlock(e) || platform::Interrupted(e); }

std::string PeerName(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

// A sub-address names the instrument: "hislip0" and the like, or nothing.
bool KnownSubAddress(std::string_view name)
{
    if (name.empty()) return true;
    constexpr std::string_view kPrefix = "hislip";
    if (name.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
        if ((name[i] | 0x20) != kPrefix[i]) return false;
    return true;
}

} // namespace

/// @brief One TCP connection: before its first message nobody knows which channel it is.
struct HislipServer::Channel {
    enum class Role { Unknown, Sync, Async };
    Channel(platform::Socket socket, std::string peer)
        : fd(socket), name(std::move(peer)), decoder(kMaxPayload)
    {
    }
    ~Channel() { platform::CloseSocket(fd); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool Sending() const { return sent < out.size(); }
    bool Backlogged() const { return out.size() - sent > kMaxBacklog; }
    void Queue(hs::Type type, std::uint8_t control, std::uint32_t parameter,
               std::string_view payload = {})
    {
        if (closing) return; // nothing follows a FatalError
        out += hs::Encode(type, control, parameter, payload);
    }

    const platform::Socket fd;
    const std::string name;
    Role role = Role::Unknown;
    Session* session = nullptr;
    hs::Decoder decoder;
    std::string in;  // received, not yet decoded
    std::string out; // whole messages to send, from `sent` on
    std::size_t sent = 0;
    bool eof = false;     // the peer has shut its sending side
    bool closing = false; // a FatalError is queued: close once it is sent
    bool gone = false;
};

/// @brief One client's session: its two channels and its connection to the instrument.
struct HislipServer::Session {
    Session() = default;
    ~Session() { GiveClientSlot(); } // taken before the session was made
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::uint16_t id = 0;
    Channel* sync = nullptr;
    Channel* async = nullptr;
    std::unique_ptr<Digitizer> device;
    std::uint64_t clientMax = kMaxChunk; // the largest payload the client takes
    std::string reply;                   // the response being sent, from replyPos on
    std::size_t replyPos = 0;
    std::uint32_t replyId = hs::kFirstMessageId; // the id of the DataEnd it answers
    bool inMessage = false;                      // Data has come without its DataEnd yet
    bool unconfirmed = false; // a response was sent whole; the client has not said it has it
    bool clearing = false;    // between AsyncDeviceClear and DeviceClearComplete
    bool exclusive = false;   // holds the exclusive lock
    std::optional<std::string> shared; // holds a shared lock of this name
    struct LockRequest {
        bool exclusive;
        std::string name;
        Clock::time_point deadline;
    };
    std::optional<LockRequest> waiting;
    bool ended = false;

    bool ReplyOwed() const { return replyPos < reply.size(); }
};

HislipServer::HislipServer(Digitizer& digitizer, const std::string& address, int port, bool verbose)
    : m_digitizer(digitizer), m_statusConnection(digitizer.Connect()), m_bVerbose(verbose)
{
    if (port < 0 || port > 65535)
        throw std::runtime_error("port out of range: " + std::to_string(port));
    if (!platform::StartSockets()) throw SystemError("sockets");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(address.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw std::runtime_error("cannot use address \"" + address + "\": " + gai_strerror(rc));
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    freeaddrinfo(found);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    m_listen = platform::OpenSocket(AF_INET, SOCK_STREAM, 0);
    if (m_listen == kNoSocket) throw SystemError("socket");
#if !defined(_WIN32)
    platform::SetSocketOption(m_listen, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listen, SOMAXCONN) != 0) {
        const auto e = SystemError("cannot listen on " + address + ":" + std::to_string(port));
        platform::CloseSocket(m_listen);
        throw e;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    m_strAddress = text;
    m_nPort = ntohs(addr.sin_port);
}

HislipServer::~HislipServer()
{
    m_sessions.clear();
    m_channels.clear();
    platform::CloseSocket(m_listen);
}

void HislipServer::Run(platform::Socket stopSocket)
{
    std::vector<platform::PollEntry> fds;
    std::vector<Channel*> polled;
    for (;;) {
        GrantLocks();
        for (auto& s : m_sessions)
            Pump(*s);
        CloseFinished();

        fds.clear();
        polled.clear();
        fds.push_back({m_listen, POLLIN, 0});
        fds.push_back({stopSocket, POLLIN, 0});
        int timeout = -1;
        for (const auto& s : m_sessions) {
            if (s->sync != nullptr && !s->sync->Sending() && !s->ReplyOwed())
                timeout = Sooner(timeout, PollTimeout(s->device->AnswerDueAt()));
            if (s->waiting) timeout = Sooner(timeout, PollTimeout(s->waiting->deadline));
        }
        for (const auto& c : m_channels) {
            // Input held back by a lock that has gone since: decoded in the next round.
            if (c->role == Channel::Role::Sync && !c->in.empty() && !c->closing &&
                !c->Backlogged() && c->session != nullptr && !LockedOut(*c->session))
                timeout = 0;
            short events = 0;
            if (!c->eof && !c->closing && c->in.size() < kMaxHeldInput && !c->Backlogged())
                events |= POLLIN;
            if (c->Sending()) events |= POLLOUT;
            if (events == 0) continue;
            fds.push_back({c->fd, events, 0});
            polled.push_back(c.get());
        }
        if (platform::PollSockets(fds.data(), fds.size(), timeout) < 0) {
            if (platform::Interrupted(platform::LastSocketError())) continue;
            throw SystemError("poll");
        }
        if (fds[1].revents != 0) return;
        for (std::size_t i = 0; i < polled.size(); ++i)
            OnEvents(*polled[i], fds[i + 2].revents);
        for (std::size_t i = 0; i < m_channels.size(); ++i)
            Process(*m_channels[i]); // a first message may attach one channel to another
        CloseFinished();
        if (fds[0].revents & POLLIN) AcceptWaiting();
    }
}

void HislipServer::AcceptWaiting()
{
    for (int round = 0; round < 64; ++round) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const platform::Socket fd =
            platform::AcceptConnection(m_listen, reinterpret_cast<sockaddr*>(&peer), &len);
        if (fd == kNoSocket) {
            const int e = platform::LastSocketError();
            if (platform::Interrupted(e) || platform::ConnectionAborted(e)) continue;
            return;
        }
        const std::string name = PeerName(peer);
        if (m_channels.size() >= kMaxChannels) {
            if (m_bVerbose)
                std::cerr << "mtq2718-sim: HiSLIP connection from " << name
                          << " refused: too many connections\n";
            platform::CloseSocket(fd);
            continue;
        }
        platform::SetSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        m_channels.push_back(std::make_unique<Channel>(fd, name));
        if (m_bVerbose) std::cerr << "mtq2718-sim: HiSLIP connection from " << name << '\n';
    }
}

void HislipServer::OnEvents(Channel& c, short events)
{
    if (c.gone || events == 0) return;
    if (events & (POLLIN | POLLHUP)) {
        char chunk[16 * 1024];
        const std::size_t room = kMaxHeldInput - std::min(kMaxHeldInput, c.in.size());
        const long n =
            room == 0 ? -2 : platform::ReceiveSome(c.fd, chunk, std::min(room, sizeof chunk));
        if (n > 0) {
            c.in.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            c.eof = true;
        } else if (n == -1 && !Transient(platform::LastSocketError())) {
            c.gone = true;
        }
    } else if (events & (POLLERR | POLLNVAL)) {
        c.gone = true;
    }
    if (!c.gone && (events & POLLOUT)) Send(c);
}

// Decodes what the connection has received, one message at a time.
void HislipServer::Process(Channel& c)
{
    // What has been decoded is dropped from the input once, at the end: dropping it message
    // by message would move the rest of the buffer for each small message.
    std::size_t used = 0;
    while (!c.gone && !c.closing && used < c.in.size()) {
        // A session locked out by another's lock takes no synchronous message now; its
        // input waits (bounded) until the lock is released.
        if (c.role == Channel::Role::Sync && c.session != nullptr && c.decoder.AtBoundary() &&
            LockedOut(*c.session))
            break;
        if (c.Backlogged()) break; // decoded once the client has read its answers
        std::string_view rest = std::string_view(c.in).substr(used);
        const auto status = c.decoder.Feed(rest);
        used = c.in.size() - rest.size();
        if (status == hs::Decoder::Status::NeedMore) continue;
        if (status == hs::Decoder::Status::BadHeader) {
            Fatal(c, static_cast<std::uint8_t>(hs::FatalCode::PoorlyFormedHeader),
                  "poorly formed message header");
            break;
        }
        if (m_bVerbose)
            std::cerr << "mtq2718-sim: HiSLIP " << c.name << " sent "
                      << hs::TypeName(c.decoder.header().type) << " (" << c.decoder.header().length
                      << " bytes)\n";
        if (status == hs::Decoder::Status::TooLarge) {
            // Answered where the peer listens for errors of this channel; the payload is
            // skipped as it arrives.
            c.Queue(hs::Type::Error, static_cast<std::uint8_t>(hs::ErrorCode::MessageTooLarge), 0,
                    "message too large");
            continue;
        }
        if (!OnMessage(c)) break;
    }
    c.in.erase(0, used); // (a FatalError has emptied it already)
    if (c.in.empty()) Release(c.in);
}

// One whole message; false when the channel takes no more.
bool HislipServer::OnMessage(Channel& c)
{
    if (c.role == Channel::Role::Unknown) {
        OnFirstMessage(c);
    } else if (c.session == nullptr) {
        return false;
    } else if (c.role == Channel::Role::Sync) {
        if (c.session->async == nullptr) {
            Fatal(c, static_cast<std::uint8_t>(hs::FatalCode::NoBothChannels),
                  "the asynchronous channel is not open");
            return false;
        }
        OnSyncMessage(*c.session);
    } else {
        OnAsyncMessage(*c.session);
    }
    return !c.closing && !c.gone;
}

void HislipServer::OnFirstMessage(Channel& c)
{
    const hs::Header& h = c.decoder.header();
    if (h.type == static_cast<std::uint8_t>(hs::Type::Initialize)) {
        const std::uint16_t clientVersion = static_cast<std::uint16_t>(h.parameter >> 16);
        if (!KnownSubAddress(c.decoder.payload())) {
            Fatal(c, static_cast<std::uint8_t>(hs::FatalCode::Unidentified), "no such sub-address");
            return;
        }
        // A session is one client of the instrument, whatever its two channels: it takes one
        // of the slots the raw socket and VXI-11 clients take too.
        if (!TakeClientSlot()) {
            Fatal(c, static_cast<std::uint8_t>(hs::FatalCode::MaximumClients), "too many clients");
            return;
        }
        auto s = std::make_unique<Session>();
        // Ids in use are skipped; 0 is never given, so an AsyncInitialize of 0 finds nothing.
        for (;;) {
            const std::uint16_t id = m_nextSessionId++;
            if (m_nextSessionId == 0) m_nextSessionId = 1;
            if (std::none_of(m_sessions.begin(), m_sessions.end(),
                             [id](const auto& other) { return other->id == id; })) {
                s->id = id;
                break;
            }
        }
        s->device = m_digitizer.Connect();
        s->sync = &c;
        c.role = Channel::Role::Sync;
        c.session = s.get();
        const std::uint16_t version = std::min(clientVersion, hs::kVersion10);
        // Control 0: the server prefers synchronized mode.
        c.Queue(hs::Type::InitializeResponse, 0, static_cast<std::uint32_t>(version) << 16 | s->id);
        m_sessions.push_back(std::move(s));
        return;
    }
    if (h.type == static_cast<std::uint8_t>(hs::Type::AsyncInitialize)) {
        const auto found = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const auto& s) {
            return s->id == (h.parameter & 0xFFFF) && s->async == nullptr && !s->ended;
        });
        if (found == m_sessions.end() || h.parameter > 0xFFFF) {
            Fatal(c, static_cast<std::uint8_t>(hs::FatalCode::InvalidInitialization),
                  "no session waits for this asynchronous channel");
            return;
        }
        Session& s = **found;
        s.async = &c;
        c.role = Channel::Role::Async;
        c.session = &s;
        c.Queue(hs::Type::AsyncInitializeResponse, 0, kVendorId);
        return;
    }
    Fatal(c, static_cast<std::uint8_t>(hs::FatalCode::InvalidInitialization),
          "the first message must be Initialize or AsyncInitialize");
}

void HislipServer::OnSyncMessage(Session& s)
{
    Channel& c = *s.sync;
    const hs::Header& h = c.decoder.header();
    switch (static_cast<hs::Type>(h.type)) {
    case hs::Type::Data:
    case hs::Type::DataEnd:
    case hs::Type::Trigger: {
        if (s.clearing) return; // a clear is under way: dropped until DeviceClearComplete
        if (h.control & hs::kRmtDelivered) s.unconfirmed = false;
        // A new message while a response is still owed ends that exchange.
        if (!s.inMessage && (s.ReplyOwed() || s.device->AnswerDueAt())) {
            Release(s.reply);
            s.replyPos = 0;
            c.Queue(hs::Type::Interrupted, 0, h.parameter);
            s.async->Queue(hs::Type::AsyncInterrupted, 0, h.parameter);
        }
        if (h.type == static_cast<std::uint8_t>(hs::Type::Trigger)) {
            // The Q2718 has no device trigger function (DT0): a group execute trigger
            // changes nothing, but it is a message of its own and ends an exchange.
            s.inMessage = false;
            return;
        }
        const bool end = h.type == static_cast<std::uint8_t>(hs::Type::DataEnd);
        s.device->Write(c.decoder.payload(), end);
        s.inMessage = !end;
        // The response carries the id of the message that completed the query: the
        // DataEnd, or a Data whose line feed ended it.
        s.replyId = h.parameter;
        return;
    }
    case hs::Type::DeviceClearComplete:
        s.clearing = false;
        s.inMessage = false;
        s.device->DeviceClear();
        Release(s.reply);
        s.replyPos = 0;
        s.unconfirmed = false;
        s.replyId = hs::kFirstMessageId;
        c.Queue(hs::Type::DeviceClearAcknowledge, 0, 0); // control 0: synchronized mode
        return;
    default:
        break;
    }
    const auto code = h.type > hs::kLastType
                          ? (h.type >= 128 ? hs::ErrorCode::UnrecognizedVendorMessage
                                           : hs::ErrorCode::UnrecognizedType)
                          : hs::ErrorCode::Unidentified;
    c.Queue(hs::Type::Error, static_cast<std::uint8_t>(code), 0,
            "not served on the synchronous channel: " + hs::TypeName(h.type));
}

void HislipServer::OnAsyncMessage(Session& s)
{
    Channel& c = *s.async;
    const hs::Header& h = c.decoder.header();
    switch (static_cast<hs::Type>(h.type)) {
    case hs::Type::AsyncMaximumMessageSize: {
        std::uint64_t size = 0;
        if (!hs::DecodeU64(c.decoder.payload(), size)) {
            c.Queue(hs::Type::Error, static_cast<std::uint8_t>(hs::ErrorCode::Unidentified), 0,
                    "AsyncMaximumMessageSize carries 8 bytes");
            return;
        }
        // A size this small leaves no room for data: at least one byte per message.
        s.clientMax = std::clamp<std::uint64_t>(size, 1, kMaxChunk);
        c.Queue(hs::Type::AsyncMaximumMessageSizeResponse, 0, 0, hs::EncodeU64(kMaxPayload));
        return;
    }
    case hs::Type::AsyncDeviceClear:
        s.clearing = true;
        s.inMessage = false;
        s.device->DeviceClear();
        Release(s.reply);
        s.replyPos = 0;
        s.unconfirmed = false;
        c.Queue(hs::Type::AsyncDeviceClearAcknowledge, 0, 0); // prefers synchronized mode
        return;
    case hs::Type::AsyncStatusQuery:
        if (h.control & hs::kRmtDelivered) s.unconfirmed = false;
        c.Queue(hs::Type::AsyncStatusResponse, StatusByte(s), 0);
        return;
    case hs::Type::AsyncLock:
        if (h.control == 0) { // release
            hs::LockResult result = hs::LockResult::Error;
            if (s.exclusive) {
                s.exclusive = false;
                result = hs::LockResult::Success;
            } else if (s.shared) {
                s.shared.reset();
                result = hs::LockResult::SuccessShared;
            }
            c.Queue(hs::Type::AsyncLockResponse, static_cast<std::uint8_t>(result), 0);
        } else if (s.waiting) {
            c.Queue(hs::Type::AsyncLockResponse, static_cast<std::uint8_t>(hs::LockResult::Error),
                    0);
        } else {
            const std::string& name = c.decoder.payload();
            s.waiting = Session::LockRequest{name.empty(), name,
                                             Clock::now() + std::chrono::milliseconds(h.parameter)};
            GrantLocks();
        }
        return;
    case hs::Type::AsyncLockInfo: {
        bool exclusive = false;
        std::uint32_t holders = 0;
        for (const auto& other : m_sessions) {
            exclusive = exclusive || other->exclusive;
            if (other->exclusive || other->shared) ++holders;
        }
        c.Queue(hs::Type::AsyncLockInfoResponse, exclusive ? 1 : 0, holders);
        return;
    }
    case hs::Type::AsyncRemoteLocalControl:
        // Remote and local make no difference to a front panel that is all software.
        c.Queue(hs::Type::AsyncRemoteLocalResponse, 0, 0);
        return;
    default:
        break;
    }
    const auto code = h.type > hs::kLastType
                          ? (h.type >= 128 ? hs::ErrorCode::UnrecognizedVendorMessage
                                           : hs::ErrorCode::UnrecognizedType)
                          : hs::ErrorCode::Unidentified;
    c.Queue(hs::Type::Error, static_cast<std::uint8_t>(code), 0,
            "not served on the asynchronous channel: " + hs::TypeName(h.type));
}

// Whether another session's lock keeps this one's program messages waiting: an exclusive
// lock, or a shared lock this session does not share.
bool HislipServer::LockedOut(const Session& s) const
{
    for (const auto& other : m_sessions) {
        if (other.get() == &s) continue;
        if (other->exclusive) return true;
        if (other->shared && (!s.shared || *s.shared != *other->shared)) return true;
    }
    return false;
}

// Grants the lock requests that can be granted now; refuses those whose time is up.
void HislipServer::GrantLocks()
{
    const auto now = Clock::now();
    for (const auto& s : m_sessions) {
        if (!s->waiting || s->async == nullptr) continue;
        const Session::LockRequest& r = *s->waiting;
        bool free = true;
        for (const auto& other : m_sessions) {
            if (other.get() == s.get()) continue;
            if (other->exclusive || (other->shared && (r.exclusive || *other->shared != r.name)))
                free = false;
        }
        if (free) {
            if (r.exclusive)
                s->exclusive = true;
            else
                s->shared = r.name;
            s->async->Queue(hs::Type::AsyncLockResponse,
                            static_cast<std::uint8_t>(r.exclusive ? hs::LockResult::Success
                                                                  : hs::LockResult::SuccessShared),
                            0);
            s->waiting.reset();
        } else if (now >= r.deadline) {
            s->async->Queue(hs::Type::AsyncLockResponse,
                            static_cast<std::uint8_t>(hs::LockResult::Failure), 0);
            s->waiting.reset();
        }
    }
}

// The instrument's status byte with this session's MAV (bit 4): a response on its way or
// sent but not yet confirmed as read.
std::uint8_t HislipServer::StatusByte(const Session& s)
{
    unsigned stb = 0;
    m_statusConnection->Write("*STB?\n", true);
    if (auto answer = m_statusConnection->Read(Clock::now() + std::chrono::milliseconds(200))) {
        const unsigned long v = std::strtoul(answer->c_str(), nullptr, 10);
        stb = static_cast<unsigned>(v & 0xFF);
    }
    stb &= ~0x10u;
    const auto due = s.device->AnswerDueAt();
    if (s.ReplyOwed() || s.unconfirmed || (due && *due == Clock::time_point::min())) stb |= 0x10;
    return static_cast<std::uint8_t>(stb);
}

// Frames the session's response into Data messages once the previous one is on its way.
void HislipServer::Pump(Session& s)
{
    if (s.ended || s.sync == nullptr || s.clearing) return;
    Channel& c = *s.sync;
    if (!s.ReplyOwed()) {
        if (auto r = s.device->Read(Clock::now())) {
            s.reply = std::move(*r);
            s.replyPos = 0;
        }
    }
    while (s.ReplyOwed() && c.out.size() - c.sent < kMaxChunk) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(s.reply.size() - s.replyPos, s.clientMax));
        const bool last = s.replyPos + n == s.reply.size();
        hs::AppendHeader(c.out, last ? hs::Type::DataEnd : hs::Type::Data, 0, s.replyId, n);
        c.out.append(s.reply, s.replyPos, n);
        s.replyPos += n;
        if (last) {
            Release(s.reply);
            s.replyPos = 0;
            s.unconfirmed = true;
        }
    }
    if (c.Sending()) Send(c);
}

void HislipServer::Fatal(Channel& c, std::uint8_t code, const std::string& text)
{
    if (m_bVerbose) std::cerr << "mtq2718-sim: HiSLIP " << c.name << ": " << text << '\n';
    c.Queue(hs::Type::FatalError, code, 0, text);
    c.closing = true;
    Release(c.in);
    if (c.session != nullptr) {
        c.session->ended = true;
        for (Channel* other : {c.session->sync, c.session->async})
            if (other != nullptr) other->closing = true;
    }
}

void HislipServer::Send(Channel& c)
{
    if (!c.Sending()) return;
    const long n = platform::SendSome(c.fd, c.out.data() + c.sent, c.out.size() - c.sent);
    if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        if (!c.Sending()) {
            Release(c.out);
            c.sent = 0;
        }
    } else if (n < 0 && !Transient(platform::LastSocketError())) {
        c.gone = true;
    }
}

// Ends sessions whose channel broke or whose client is done, then drops the connections
// that have nothing left to send.
void HislipServer::CloseFinished()
{
    for (auto& s : m_sessions) {
        Channel* sync = s->sync;
        Channel* async = s->async;
        if ((sync != nullptr && sync->gone) || (async != nullptr && async->gone)) s->ended = true;
        // A client that shut its sending side on the synchronous channel gets what it is
        // owed first.
        if (sync != nullptr && sync->eof && sync->in.empty() && !s->ReplyOwed() &&
            !sync->Sending() && !s->device->AnswerDueAt())
            s->ended = true;
        if (s->ended) {
            for (Channel* c : {sync, async})
                if (c != nullptr) c->closing = true;
            s->exclusive = false; // a session that has gone holds no lock
            s->shared.reset();
            s->waiting.reset();
        }
    }
    for (auto& c : m_channels) {
        if (c->closing && !c->Sending()) c->gone = true;
        if (c->role == Channel::Role::Unknown && c->eof && !c->Sending()) c->gone = true;
        if (c->gone && c->session != nullptr) {
            c->session->ended = true;
            (c->session->sync == c.get() ? c->session->sync : c->session->async) = nullptr;
            c->session = nullptr;
        }
    }
    for (auto& s : m_sessions)
        if (s->ended)
            for (Channel* c : {s->sync, s->async})
                if (c != nullptr) c->closing = true;
    const auto gone = [&](const std::unique_ptr<Channel>& c) {
        if (c->gone && m_bVerbose)
            std::cerr << "mtq2718-sim: HiSLIP connection from " << c->name << " closed\n";
        return c->gone;
    };
    m_channels.erase(std::remove_if(m_channels.begin(), m_channels.end(), gone), m_channels.end());
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                    [](const auto& s) {
                                        return s->ended && s->sync == nullptr &&
                                               s->async == nullptr;
                                    }),
                     m_sessions.end());
}

bool ParseHislipOption(const std::optional<std::string>& inlineValue, int argc, char** argv, int& i,
                       std::optional<int>& port)
{
    const auto parse = [&](std::string_view text) {
        int value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
            return false;
        port = value;
        return true;
    };
    if (inlineValue) return parse(*inlineValue);
    if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') return parse(argv[++i]);
    port = lan::hislip::kDefaultPort;
    return true;
}

void RunHislipServer(HislipServer& server)
{
    try {
        server.Run(platform::StopWakeSocket());
    } catch (const std::exception& e) {
        std::cerr << "mtq2718-sim: HiSLIP: " << e.what() << std::endl;
        std::fflush(stdout);
        std::_Exit(1);
    }
}

} // namespace simdig
