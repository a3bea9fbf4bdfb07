// Vxi11Server: VXI-11's core and abort channels and the portmapper, on one poll() loop.
//
// A VXI-11 client calls create_link with a device name and gets a link id, the abort
// channel's port and the largest write it may send (maxRecvSize). Messages go to the
// instrument in device_write calls (the last piece of a message flagged END) and answers
// come back in device_read calls, each giving at most requestSize bytes with the reasons it
// stopped: END at the end of the response message, CHR at the termination character when
// the client asked for one, REQCNT when requestSize was reached. Every call carries time
// limits in ms: io_timeout for an answer to come, lock_timeout for another link's lock to
// go when the caller said waitlock; without waitlock a locked instrument answers error 11
// at once. Each link is a connection of its own to the instrument (its own input, answers
// and device clear), as each raw socket is; the lock is the instrument's.
//
// Records larger than the cap close their connection; a call is answered before the next
// record of its connection is read, so a client that sends ahead is held back by TCP.
// device_read and lock waits are held as the connection's pending call and tried again on
// every round, so the loop never blocks on one client.
#include "vxi11_server.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "client_slots.h"
#include "lan/onc_rpc.h"
#include "lan/vxi11.h"
#include "lan/xdr.h"

namespace simdig {
namespace {

namespace vx = lan::vxi11;
using platform::kNoSocket;
using Clock = std::chrono::steady_clock;

// A write's data plus everything around it in a call: the RPC header (with credentials of
// up to 400 bytes each) and the write's own fields.
constexpr std::size_t kMaxRecord = Vxi11Server::kMaxRecvSize + 1024;

std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + platform::SocketErrorText(platform::LastSocketError()));
}

bool AddressInUse(int e)
{
#if defined(_WIN32)
    return e == WSAEADDRINUSE;
#else
    return e == EADDRINUSE;
#endif
}

bool Transient(int e) { return platform::WouldBlock(e) || platform::Interrupted(e); }

std::string PeerName(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

sockaddr_in ResolveIpv4(const std::string& address)
{
    if (!platform::StartSockets()) throw SystemError("sockets");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(address.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw std::runtime_error("cannot use address \"" + address + "\": " + gai_strerror(rc));
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    freeaddrinfo(found);
    return addr;
}

// A bound socket on `addr`:`port`, listening when it is a stream; kNoSocket with the error
// in LastSocketError() otherwise.
platform::Socket Bind(sockaddr_in addr, int port, int type)
{
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const platform::Socket s = platform::OpenSocket(AF_INET, type, 0);
    if (s == kNoSocket) return kNoSocket;
#if !defined(_WIN32)
    // Not on the datagram socket: with it, a portmapper's own port 111 could be shared.
    if (type == SOCK_STREAM) platform::SetSocketOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (type == SOCK_STREAM && listen(s, SOMAXCONN) != 0)) {
        const int e = platform::LastSocketError();
        platform::CloseSocket(s);
#if defined(_WIN32)
        WSASetLastError(e);
#else
        errno = e;
#endif
        return kNoSocket;
    }
    return s;
}

int BoundPort(platform::Socket s)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// A PMAPPROC_SET or _UNSET of the core channel to the portmapper on loopback, over UDP;
// true when it answered yes.
bool TellPortmapper(std::uint32_t proc, int port)
{
    const platform::Socket s = platform::OpenBlockingSocket(AF_INET, SOCK_DGRAM, 0);
    if (s == kNoSocket) return false;
    platform::SetReceiveTimeout(s, 1000);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(lan::pmap::kPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    lan::XdrWriter args;
    lan::pmap::Encode(args, {vx::kCoreProgram, vx::kVersion, lan::pmap::kProtoTcp,
                             static_cast<std::uint32_t>(port)});
    const std::uint32_t xid = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
    const std::string call =
        lan::EncodeCall(xid, lan::pmap::kProgram, lan::pmap::kVersion2, proc, args.Bytes());
    bool yes = false;
    if (sendto(s, call.data(), static_cast<int>(call.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
        char buf[512];
        for (int tries = 0; tries < 4; ++tries) { // a stale reply of another call is skipped
            const long n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            const auto reply = lan::DecodeReply(std::string_view(buf, static_cast<std::size_t>(n)));
            if (!reply || reply->xid != xid) continue;
            lan::XdrReader in(reply->results);
            std::uint32_t result = 0;
            yes = reply->accepted && reply->stat == lan::AcceptStat::Success && in.GetU32(result) &&
                  result == 1;
            break;
        }
    }
    platform::CloseSocket(s);
    return yes;
}

std::string Error(std::int32_t error)
{
    lan::XdrWriter out;
    out.PutI32(error);
    return out.Take();
}

// A procedure's reply with an error and nothing else, in that procedure's shape: a read's
// reason and empty data, a write's size, a status byte and a link's fields are zero.
std::string ErrorResults(std::uint32_t proc, std::int32_t error, std::uint32_t abortPort)
{
    lan::XdrWriter out;
    out.PutI32(error);
    switch (proc) {
    case vx::kCreateLink:
        out.PutI32(0);
        out.PutU32(abortPort);
        out.PutU32(Vxi11Server::kMaxRecvSize);
        break;
    case vx::kDeviceRead:
        out.PutU32(0);
        out.PutOpaque({});
        break;
    case vx::kDeviceDoCmd:
        out.PutOpaque({});
        break;
    case vx::kDeviceWrite:
    case vx::kDeviceReadStb:
        out.PutU32(0);
        break;
    default:
        break;
    }
    return out.Take();
}

template <typename T> std::string Results(const T& m)
{
    lan::XdrWriter out;
    vx::Encode(out, m);
    return out.Take();
}

// The device names that reach this instrument: the LAN instrument itself ("inst0"), a GPIB
// address behind a gateway ("gpib0,5", "gpib0,5,0"), and the HiSLIP sub-address some old
// clients send over VXI-11 ("hislip0"). Letters in any case, as clients differ.
bool KnownDevice(std::string_view name)
{
    auto lower = [](char ch) { return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch); };
    std::string s(name);
    std::transform(s.begin(), s.end(), s.begin(), lower);
    auto digits = [](std::string_view v, int maxValue) {
        int n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        return !v.empty() && ec == std::errc() && end == v.data() + v.size() && n <= maxValue;
    };
    for (const std::string_view prefix : {"inst", "hislip"})
        if (s.rfind(prefix, 0) == 0) return digits(std::string_view(s).substr(prefix.size()), 255);
    if (s.rfind("gpib", 0) != 0) return false;
    // gpib<board>,<primary 0-30>[,<secondary 0-30>]
    std::string_view rest = std::string_view(s).substr(4);
    std::vector<std::string_view> parts;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        parts.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    parts.push_back(rest);
    if (parts.size() < 2 || parts.size() > 3 || !digits(parts[0], 255)) return false;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!digits(parts[i], 30)) return false;
    return true;
}

} // namespace

/// @brief One client's TCP connection to one of the channels.
struct Vxi11Server::Connection {
    Connection(platform::Socket socket, std::string peer, Channel kind)
        : fd(socket), name(std::move(peer)), channel(kind), reader(kMaxRecord)
    {
    }
    ~Connection()
    {
        platform::CloseSocket(fd);
        GiveClientSlot();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::size_t Held() const { return held.size() - heldPos; }
    bool Sending() const { return sent < out.size(); }

    const platform::Socket fd;
    const std::string name;
    const Channel channel;
    lan::RecordReader reader;
    std::string held; // received, from heldPos on not yet given to the reader
    std::size_t heldPos = 0;
    std::string out; // the reply being sent, from `sent` on
    std::size_t sent = 0;
    std::optional<std::string> pending; // a call held back (device_read, a lock wait)
    Clock::time_point pendingSince;
    bool eof = false;
    bool gone = false;
};

/// @brief A link: the client's connection to the instrument under one link id.
struct Vxi11Server::Link {
    std::int32_t lid = 0;
    const Connection* owner = nullptr;
    std::unique_ptr<Digitizer> session;
    std::string unread;        // a response message that device_read began to give, from
    std::size_t unreadPos = 0; // here on not yet given
};

Vxi11Server::Vxi11Server(Digitizer& digitizer, const std::string& address, int corePort,
                         bool portmapper, bool verbose)
    : m_digitizer(digitizer), m_pStatus(digitizer.Connect()), m_bVerbose(verbose)
{
    if (corePort < 0 || corePort > 65535)
        throw std::runtime_error("port out of range: " + std::to_string(corePort));
    const sockaddr_in addr = ResolveIpv4(address);
    m_nAddress = ntohl(addr.sin_addr.s_addr);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    m_strAddress = text;
    m_core = Bind(addr, corePort, SOCK_STREAM);
    if (m_core == kNoSocket)
        throw SystemError("cannot listen on " + address + ":" + std::to_string(corePort));
    m_abort = Bind(addr, 0, SOCK_STREAM);
    if (m_abort == kNoSocket) {
        const auto e = SystemError("cannot listen on " + address + " for the abort channel");
        platform::CloseSocket(m_core);
        throw e;
    }
    m_nCorePort = BoundPort(m_core);
    m_nAbortPort = BoundPort(m_abort);
    if (portmapper) SetUpPortmapper();
}

Vxi11Server::~Vxi11Server()
{
    if (m_portmapper == Portmapper::Registered) TellPortmapper(lan::pmap::kProcUnset, 0);
    m_links.clear();
    m_connections.clear();
    for (const platform::Socket s : {m_core, m_abort, m_pmapTcp, m_pmapUdp})
        if (s != kNoSocket) platform::CloseSocket(s);
}

void Vxi11Server::SetUpPortmapper()
{
    const sockaddr_in addr = ResolveIpv4(m_strAddress);
    m_pmapTcp = Bind(addr, lan::pmap::kPort, SOCK_STREAM);
    if (m_pmapTcp != kNoSocket) {
        m_pmapUdp = Bind(addr, lan::pmap::kPort, SOCK_DGRAM);
        if (m_pmapUdp != kNoSocket) {
            m_portmapper = Portmapper::Served;
            return;
        }
        platform::CloseSocket(m_pmapTcp);
        m_pmapTcp = kNoSocket;
    }
    const int e = platform::LastSocketError();
    if (AddressInUse(e)) {
        // A portmapper of the system's: tell it where the core channel is (a stale entry of
        // an earlier run is withdrawn first, as SET never replaces one).
        TellPortmapper(lan::pmap::kProcUnset, 0);
        if (TellPortmapper(lan::pmap::kProcSet, m_nCorePort)) {
            m_portmapper = Portmapper::Registered;
            return;
        }
        m_strPortmapperWhy = "port 111 is in use and its portmapper refused the registration";
        return;
    }
    m_strPortmapperWhy = "port 111: " + platform::SocketErrorText(e);
}

std::string Vxi11Server::Describe() const
{
    std::string line = "vxi11 on " + m_strAddress + ":" + std::to_string(m_nCorePort) +
                       " (abort channel " + std::to_string(m_nAbortPort) + "), portmapper: ";
    switch (m_portmapper) {
    case Portmapper::Served:
        return line + "served on TCP and UDP port 111";
    case Portmapper::Registered:
        return line + "registered with the running portmapper on port 111";
    case Portmapper::None:
        break;
    }
    return line + (m_strPortmapperWhy.empty()
                       ? std::string("not asked for")
                       : "none (" + m_strPortmapperWhy + "), clients must be given the port");
}

void Vxi11Server::WakeAt(Clock::time_point t)
{
    if (!m_wake || t < *m_wake) m_wake = t;
}

void Vxi11Server::Run(platform::Socket stopSocket)
{
    std::vector<platform::PollEntry> fds;
    std::vector<Connection*> polled;
    const platform::Socket listeners[] = {m_core, m_abort, m_pmapTcp};
    const Channel channels[] = {Channel::Core, Channel::Abort, Channel::Portmap};
    for (;;) {
        m_wake.reset();
        m_bAgain = false;
        for (std::size_t i = 0; i < m_connections.size(); ++i)
            Pump(*m_connections[i]);
        CloseFinished();

        fds.clear();
        polled.clear();
        fds.push_back({stopSocket, POLLIN, 0});
        for (const platform::Socket l : listeners)
            fds.push_back({l, static_cast<short>(l == kNoSocket ? 0 : POLLIN), 0});
        fds.push_back({m_pmapUdp, static_cast<short>(m_pmapUdp == kNoSocket ? 0 : POLLIN), 0});
        for (const auto& c : m_connections) {
            short events = 0;
            if (!c->eof && !c->pending && !c->Sending() && c->Held() == 0) events |= POLLIN;
            if (c->Sending()) events |= POLLOUT;
            if (events == 0) continue;
            fds.push_back({c->fd, events, 0});
            polled.push_back(c.get());
        }
        int timeout = -1;
        if (m_bAgain) {
            timeout = 0;
        } else if (m_wake) {
            const auto now = Clock::now();
            const auto ms =
                *m_wake <= now
                    ? 0
                    : std::chrono::ceil<std::chrono::milliseconds>(*m_wake - now).count();
            timeout = static_cast<int>(std::min<long long>(ms, 60'000));
        }
        // Windows' WSAPoll refuses entries without a socket: those are left out there.
        std::vector<platform::PollEntry> live;
        std::vector<std::size_t> where;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].fd != kNoSocket) {
                live.push_back(fds[i]);
                where.push_back(i);
            }
        if (platform::PollSockets(live.data(), live.size(), timeout) < 0) {
            if (platform::Interrupted(platform::LastSocketError())) continue;
            throw SystemError("poll");
        }
        for (std::size_t i = 0; i < live.size(); ++i)
            fds[where[i]].revents = live[i].revents;
        if (fds[0].revents != 0) return;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Connection& c = *polled[i];
            const short ev = fds[i + 5].revents;
            if (ev & (POLLIN | POLLHUP))
                Receive(c);
            else if (ev & (POLLERR | POLLNVAL))
                c.gone = true;
            if (!c.gone && (ev & POLLOUT)) Send(c);
        }
        CloseFinished();
        for (int i = 0; i < 3; ++i)
            if (fds[static_cast<std::size_t>(i) + 1].revents & POLLIN)
                AcceptWaiting(listeners[i], channels[i]);
        if (fds[4].revents & POLLIN) ServeUdp();
    }
}

void Vxi11Server::AcceptWaiting(platform::Socket listener, Channel channel)
{
    for (int round = 0; round < 64; ++round) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const platform::Socket fd =
            platform::AcceptConnection(listener, reinterpret_cast<sockaddr*>(&peer), &len);
        if (fd == kNoSocket) {
            const int e = platform::LastSocketError();
            if (platform::Interrupted(e) || platform::ConnectionAborted(e)) continue;
            return;
        }
        const std::string name = PeerName(peer);
        if (!TakeClientSlot()) {
            if (m_bVerbose)
                std::cerr << "mtq2718-sim: vxi11 client " << name
                          << " refused: " << kMaxClientConnections
                          << " connections are open already\n";
            platform::CloseSocket(fd);
            continue;
        }
        platform::SetSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        m_connections.push_back(std::make_unique<Connection>(fd, name, channel));
        if (m_bVerbose) std::cerr << "mtq2718-sim: vxi11 client " << name << " connected\n";
    }
}

// Tries the held call, then hands the received bytes to the record reader and answers each
// record, until a call must wait, a reply is being sent or nothing is left.
void Vxi11Server::Pump(Connection& c)
{
    if (c.gone) return;
    for (;;) {
        if (c.Sending()) {
            Send(c); // at once: most replies go out whole, without another round of poll()
            if (c.Sending() || c.gone) return;
        }
        if (c.pending) {
            const std::string call = *c.pending;
            if (!Dispatch(c, call, c.pendingSince)) return;
            c.pending.reset();
            continue;
        }
        if (c.reader.HasRecord()) {
            const std::string record = c.reader.TakeRecord();
            const auto now = Clock::now();
            if (!Dispatch(c, record, now)) {
                c.pending = record;
                c.pendingSince = now;
                return;
            }
            continue;
        }
        if (c.Held() == 0) break;
        c.heldPos += c.reader.Feed(std::string_view(c.held).substr(c.heldPos));
        if (c.reader.Failed()) {
            if (m_bVerbose)
                std::cerr << "mtq2718-sim: vxi11 client " << c.name
                          << " sent a record over the limit; closed\n";
            c.gone = true;
            return;
        }
    }
    std::string().swap(c.held);
    c.heldPos = 0;
}

// Answers one call (the reply is left in c.out), or says it must wait (false).
bool Vxi11Server::Dispatch(Connection& c, const std::string& record, Clock::time_point start)
{
    std::uint32_t local = m_nAddress;
    if (c.channel == Channel::Portmap) { // the address the client reached, for GETADDR
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (getsockname(c.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            local = ntohl(addr.sin_addr.s_addr);
    }
    bool wait = false;
    const auto reply = Reply(c.channel, &c, record, start, local, wait);
    if (wait) return false;
    if (reply) {
        c.out = lan::EncodeRecord(*reply);
        c.sent = 0;
    }
    return true;
}

std::optional<std::string> Vxi11Server::Reply(Channel channel, Connection* c,
                                              std::string_view record, Clock::time_point start,
                                              std::uint32_t localAddress, bool& wait)
{
    lan::RpcCall call;
    switch (lan::DecodeCall(record, call)) {
    case lan::CallDecode::NotACall:
    case lan::CallDecode::Garbage:
        return std::nullopt; // nothing that can be answered
    case lan::CallDecode::WrongRpcVersion:
        return lan::EncodeRpcMismatch(call.xid);
    case lan::CallDecode::Ok:
        break;
    }
    std::uint32_t program = vx::kCoreProgram;
    std::uint32_t low = vx::kVersion;
    std::uint32_t high = vx::kVersion;
    if (channel == Channel::Abort) program = vx::kAbortProgram;
    if (channel == Channel::Portmap) {
        program = lan::pmap::kProgram;
        low = lan::pmap::kVersion2;
        high = 4; // rpcbind's versions 3 and 4 too
    }
    if (call.prog != program)
        return lan::EncodeAcceptedReply(call.xid, lan::AcceptStat::ProgUnavail);
    if (call.vers < low || call.vers > high) return lan::EncodeProgMismatch(call.xid, low, high);
    if (m_bVerbose && channel == Channel::Portmap)
        std::cerr << "mtq2718-sim: portmapper: version " << call.vers << " procedure " << call.proc
                  << (c ? " over TCP\n" : " over UDP\n");
    if (call.proc == 0) return lan::EncodeAcceptedReply(call.xid, lan::AcceptStat::Success);
    // Bound to every address, a datagram does not say which one the client reached: a
    // universal address cannot be given, and PMAP v2, which needs none, is the answer.
    if (channel == Channel::Portmap && call.vers > lan::pmap::kVersion2 && localAddress == 0)
        return lan::EncodeProgMismatch(call.xid, lan::pmap::kVersion2, lan::pmap::kVersion2);
    Outcome r;
    switch (channel) {
    case Channel::Core:
        r = CoreCall(*c, call.proc, call.args, start);
        break;
    case Channel::Abort:
        r = AbortCall(call.proc, call.args);
        break;
    case Channel::Portmap:
        r = PortmapCall(call.vers, call.proc, call.args, localAddress);
        break;
    }
    switch (r.kind) {
    case Outcome::Wait:
        wait = true;
        return std::nullopt;
    case Outcome::NoSuchProcedure:
        return lan::EncodeAcceptedReply(call.xid, lan::AcceptStat::ProcUnavail);
    case Outcome::GarbageArgs:
        return lan::EncodeAcceptedReply(call.xid, lan::AcceptStat::GarbageArgs);
    case Outcome::Results:
        break;
    }
    return lan::EncodeAcceptedReply(call.xid, lan::AcceptStat::Success, r.results);
}

Vxi11Server::Link* Vxi11Server::LinkOf(const Connection& c, std::int32_t lid)
{
    const auto it = m_links.find(lid);
    return it != m_links.end() && it->second->owner == &c ? it->second.get() : nullptr;
}

Vxi11Server::Outcome Vxi11Server::CoreCall(Connection& c, std::uint32_t proc, std::string_view args,
                                           Clock::time_point start)
{
    lan::XdrReader in(args);
    const auto now = Clock::now();
    const Outcome garbage{Outcome::GarbageArgs, {}};
    const Outcome wait{Outcome::Wait, {}};
    auto done = [](std::string results) { return Outcome{Outcome::Results, std::move(results)}; };
    // Another link's lock: the call waits for it up to lock_timeout with waitlock, and is
    // refused with error 11 otherwise. Never when no other link holds it.
    auto lockedOut = [&](std::int32_t lid, std::uint32_t flags,
                         std::uint32_t lockTimeout) -> std::optional<Outcome> {
        if (!m_lockOwner || *m_lockOwner == lid) return std::nullopt;
        const auto until = start + std::chrono::milliseconds(lockTimeout);
        if ((flags & vx::kFlagWaitLock) && now < until) {
            WakeAt(until);
            return wait;
        }
        return done(ErrorResults(proc, vx::kDeviceLockedByAnotherLink, 0));
    };

    switch (proc) {
    case vx::kCreateLink: {
        vx::CreateLinkParms p;
        if (!vx::Decode(in, p)) return garbage;
        vx::CreateLinkResp r;
        r.abortPort = static_cast<std::uint32_t>(m_nAbortPort);
        r.maxRecvSize = kMaxRecvSize;
        if (!KnownDevice(p.device)) {
            r.error = vx::kDeviceNotAccessible;
        } else if (m_links.size() >= kMaxLinks) {
            r.error = vx::kOutOfResources;
        } else if (p.lockDevice && m_lockOwner) {
            const auto until = start + std::chrono::milliseconds(p.lockTimeout);
            if (now < until) {
                WakeAt(until);
                return wait;
            }
            r.error = vx::kDeviceLockedByAnotherLink;
        } else {
            while (m_links.count(m_nNextLid) != 0 || m_nNextLid <= 0)
                m_nNextLid = m_nNextLid <= 0 ? 1 : m_nNextLid + 1;
            auto link = std::make_unique<Link>();
            link->lid = m_nNextLid;
            link->owner = &c;
            link->session = m_digitizer.Connect();
            m_nNextLid = m_nNextLid == INT32_MAX ? 1 : m_nNextLid + 1;
            r.lid = link->lid;
            if (p.lockDevice) m_lockOwner = link->lid;
            if (m_bVerbose)
                std::cerr << "mtq2718-sim: vxi11 client " << c.name << " link " << r.lid << " to "
                          << p.device << "\n";
            m_links.emplace(r.lid, std::move(link));
        }
        return done(Results(r));
    }
    case vx::kDeviceWrite: {
        vx::DeviceWriteParms p;
        if (!vx::Decode(in, p, kMaxRecord)) return garbage;
        vx::DeviceWriteResp r;
        Link* link = LinkOf(c, p.lid);
        if (!link) {
            r.error = vx::kInvalidLinkIdentifier;
        } else if (p.data.size() > kMaxRecvSize) {
            r.error = vx::kParameterError;
        } else if (auto l = lockedOut(p.lid, p.flags, p.lockTimeout)) {
            return *l;
        } else {
            // A new message: what is left of an answer read in part is gone, as the
            // instrument's output queue would be.
            std::string().swap(link->unread);
            link->unreadPos = 0;
            link->session->Write(p.data, (p.flags & vx::kFlagEnd) != 0);
            r.size = static_cast<std::uint32_t>(p.data.size());
        }
        return done(Results(r));
    }
    case vx::kDeviceRead: {
        vx::DeviceReadParms p;
        if (!vx::Decode(in, p)) return garbage;
        vx::DeviceReadResp r;
        Link* link = LinkOf(c, p.lid);
        if (!link) {
            r.error = vx::kInvalidLinkIdentifier;
            return done(Results(r));
        }
        if (auto l = lockedOut(p.lid, p.flags, p.lockTimeout)) return *l;
        if (link->unreadPos == link->unread.size()) {
            auto message = link->session->Read(now);
            if (!message) {
                const auto until = start + std::chrono::milliseconds(p.ioTimeout);
                if (now >= until) {
                    r.error = vx::kIoTimeout;
                    return done(Results(r));
                }
                WakeAt(until);
                if (const auto due = link->session->AnswerDueAt()) WakeAt(*due);
                return wait;
            }
            link->unread = std::move(*message);
            link->unreadPos = 0;
        }
        const std::string_view rest = std::string_view(link->unread).substr(link->unreadPos);
        std::size_t n = std::min<std::size_t>({p.requestSize, kMaxReadSize, rest.size()});
        if (p.flags & vx::kFlagTermCharSet) {
            const std::size_t at = rest.substr(0, n).find(static_cast<char>(p.termChar));
            if (at != std::string_view::npos) {
                n = at + 1;
                r.reason |= vx::kReasonTermChar;
            }
        }
        // END with the last byte of the response message, also when requestSize ends
        // there too (a client would otherwise wait for more that never comes).
        if (n == rest.size()) r.reason |= vx::kReasonEnd;
        if (n == p.requestSize) r.reason |= vx::kReasonRequestCount;
        r.data.assign(rest.substr(0, n));
        link->unreadPos += n;
        if (link->unreadPos == link->unread.size()) {
            std::string().swap(link->unread);
            link->unreadPos = 0;
        }
        return done(Results(r));
    }
    case vx::kDeviceReadStb:
    case vx::kDeviceTrigger:
    case vx::kDeviceClear:
    case vx::kDeviceRemote:
    case vx::kDeviceLocal: {
        vx::DeviceGenericParms p;
        if (!vx::Decode(in, p)) return garbage;
        Link* link = LinkOf(c, p.lid);
        vx::DeviceReadStbResp r;
        if (!link) {
            r.error = vx::kInvalidLinkIdentifier;
        } else if (auto l = lockedOut(p.lid, p.flags, p.lockTimeout)) {
            return *l;
        } else if (proc == vx::kDeviceReadStb) {
            r.stb = StatusByte(*link);
        } else if (proc == vx::kDeviceClear) {
            link->session->DeviceClear();
            std::string().swap(link->unread);
            link->unreadPos = 0;
        }
        // Trigger: the Q2718 has no bus trigger (IEEE 488.2 DT0): it is accepted and does
        // nothing, as on such an instrument. Remote and local change nothing either.
        return done(proc == vx::kDeviceReadStb ? Results(r) : Error(r.error));
    }
    case vx::kDeviceLock: {
        vx::DeviceLockParms p;
        if (!vx::Decode(in, p)) return garbage;
        if (!LinkOf(c, p.lid)) return done(Error(vx::kInvalidLinkIdentifier));
        if (auto l = lockedOut(p.lid, p.flags, p.lockTimeout)) return *l;
        m_lockOwner = p.lid;
        return done(Error(vx::kNoError));
    }
    case vx::kDeviceUnlock: {
        std::int32_t lid = 0;
        if (!in.GetI32(lid)) return garbage;
        if (!LinkOf(c, lid)) return done(Error(vx::kInvalidLinkIdentifier));
        if (m_lockOwner != lid) return done(Error(vx::kNoLockHeldByThisLink));
        m_lockOwner.reset();
        m_bAgain = true;
        return done(Error(vx::kNoError));
    }
    case vx::kDestroyLink: {
        std::int32_t lid = 0;
        if (!in.GetI32(lid)) return garbage;
        if (!LinkOf(c, lid)) return done(Error(vx::kInvalidLinkIdentifier));
        if (m_lockOwner == lid) m_lockOwner.reset();
        m_links.erase(lid);
        m_bAgain = true;
        return done(Error(vx::kNoError));
    }
    case vx::kDeviceDoCmd:
        return done(ErrorResults(proc, vx::kOperationNotSupported, 0));
    case vx::kDeviceEnableSrq:
    case vx::kCreateIntrChan:
    case vx::kDestroyIntrChan:
        return done(Error(vx::kOperationNotSupported));
    default:
        return {Outcome::NoSuchProcedure, {}};
    }
}

// device_abort: the call that the link's connection is waiting on (for an answer or for a
// lock) ends now with error 23.
Vxi11Server::Outcome Vxi11Server::AbortCall(std::uint32_t proc, std::string_view args)
{
    if (proc != vx::kDeviceAbort) return {Outcome::NoSuchProcedure, {}};
    lan::XdrReader in(args);
    std::int32_t lid = 0;
    if (!in.GetI32(lid)) return {Outcome::GarbageArgs, {}};
    const auto it = m_links.find(lid);
    if (it == m_links.end()) return {Outcome::Results, Error(vx::kInvalidLinkIdentifier)};
    for (const auto& conn : m_connections) {
        Connection& c = *conn;
        if (&c != it->second->owner || !c.pending) continue;
        lan::RpcCall call;
        if (lan::DecodeCall(*c.pending, call) != lan::CallDecode::Ok) continue;
        lan::XdrReader held(call.args);
        std::int32_t heldLid = 0;
        if (call.proc == vx::kCreateLink || !held.GetI32(heldLid) || heldLid != lid) continue;
        const std::string results = ErrorResults(call.proc, vx::kAbort, 0);
        c.out = lan::EncodeRecord(
            lan::EncodeAcceptedReply(call.xid, lan::AcceptStat::Success, results));
        c.sent = 0;
        c.pending.reset();
        m_bAgain = true;
    }
    return {Outcome::Results, Error(vx::kNoError)};
}

Vxi11Server::Outcome Vxi11Server::PortmapCall(std::uint32_t vers, std::uint32_t proc,
                                              std::string_view args, std::uint32_t localAddress)
{
    lan::XdrReader in(args);
    lan::XdrWriter out;
    const bool v2 = vers == lan::pmap::kVersion2;
    switch (proc) {
    case lan::pmap::kProcSet:
    case lan::pmap::kProcUnset: // this portmapper knows its own instrument only
        out.PutBool(false);
        break;
    case lan::pmap::kProcGetPort: {
        const bool core = [&] {
            if (v2) {
                lan::pmap::Mapping m;
                if (!lan::pmap::Decode(in, m)) return false;
                return m.prog == vx::kCoreProgram && m.vers == vx::kVersion &&
                       m.prot == lan::pmap::kProtoTcp;
            }
            lan::pmap::Rpcb m;
            if (!lan::pmap::Decode(in, m)) return false;
            return m.prog == vx::kCoreProgram && m.vers == vx::kVersion && m.netid == "tcp";
        }();
        if (!in.Ok()) return {Outcome::GarbageArgs, {}};
        if (v2)
            out.PutU32(core ? static_cast<std::uint32_t>(m_nCorePort) : 0);
        else // GETADDR: the universal address, or an empty one when not served
            out.PutOpaque(core ? lan::pmap::UniversalAddress(
                                     localAddress, static_cast<std::uint16_t>(m_nCorePort))
                               : std::string());
        break;
    }
    case 4: // DUMP (v2): the one mapping
        if (!v2) return {Outcome::NoSuchProcedure, {}};
        out.PutBool(true);
        lan::pmap::Encode(out, {vx::kCoreProgram, vx::kVersion, lan::pmap::kProtoTcp,
                                static_cast<std::uint32_t>(m_nCorePort)});
        out.PutBool(false);
        break;
    default:
        return {Outcome::NoSuchProcedure, {}};
    }
    return {Outcome::Results, out.Take()};
}

void Vxi11Server::ServeUdp()
{
    for (int round = 0; round < 64; ++round) {
        char buf[9000];
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const long n =
            recvfrom(m_pmapUdp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
        if (n < 0) return; // none left (or an ICMP error of an earlier reply)
        bool wait = false;
        const auto reply =
            Reply(Channel::Portmap, nullptr, std::string_view(buf, static_cast<std::size_t>(n)),
                  Clock::now(), m_nAddress, wait);
        if (reply)
            sendto(m_pmapUdp, reply->data(), static_cast<int>(reply->size()), 0,
                   reinterpret_cast<const sockaddr*>(&peer), len);
    }
}

void Vxi11Server::Receive(Connection& c)
{
    // Read only when what came before is taken (POLLHUP may come while it is not).
    if (c.Held() != 0) return;
    char chunk[16 * 1024];
    const long n = platform::ReceiveSome(c.fd, chunk, sizeof chunk);
    if (n > 0) {
        c.held.assign(chunk, static_cast<std::size_t>(n));
        c.heldPos = 0;
    } else if (n == 0) {
        c.eof = true;
    } else if (!Transient(platform::LastSocketError())) {
        c.gone = true;
    }
}

void Vxi11Server::Send(Connection& c)
{
    if (!c.Sending()) return;
    const long n = platform::SendSome(c.fd, c.out.data() + c.sent, c.out.size() - c.sent);
    if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        if (!c.Sending()) {
            std::string().swap(c.out);
            c.sent = 0;
        }
    } else if (n < 0 && !Transient(platform::LastSocketError())) {
        c.gone = true;
    }
}

// Closes broken connections, and half-closed ones that have been answered every call they
// made; their links go with them, and with the links any lock they held.
void Vxi11Server::CloseFinished()
{
    auto finished = [](const std::unique_ptr<Connection>& c) {
        return c->gone ||
               (c->eof && c->Held() == 0 && !c->pending && !c->Sending() && !c->reader.HasRecord());
    };
    for (const auto& c : m_connections) {
        if (!finished(c)) continue;
        if (m_bVerbose) std::cerr << "mtq2718-sim: vxi11 client " << c->name << " disconnected\n";
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (it->second->owner != c.get()) {
                ++it;
                continue;
            }
            if (m_lockOwner == it->first) m_lockOwner.reset();
            it = m_links.erase(it);
            m_bAgain = true;
        }
    }
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(), finished),
                        m_connections.end());
}

// The instrument's status byte (*STB?, asked on a connection of the server's own) with
// this link's MAV: bit 4 while a response message, or the rest of one, waits to be read.
std::uint8_t Vxi11Server::StatusByte(Link& link)
{
    // *STB? runs as it is written and waits for nothing: its answer is there at once.
    m_pStatus->Write("*STB?", true);
    const auto answer = m_pStatus->Read(Clock::now());
    unsigned stb = 0;
    if (answer) std::from_chars(answer->data(), answer->data() + answer->size(), stb);
    const auto due = link.session->AnswerDueAt();
    if (link.unreadPos < link.unread.size() || (due && *due == Clock::time_point::min()))
        stb |= 0x10;
    return static_cast<std::uint8_t>(stb);
}

} // namespace simdig
