// VXI-11 from the controller's side. The instrument (or a LAN-to-GPIB gateway) serves an
// ONC RPC program, the core channel, on a TCP port that the portmapper on port 111 names
// (GETPORT, version 2, over TCP); "TCPIP::host,port::INSTR" names it and skips that step.
// A session is one link: create_link gives its id, the device's largest write chunk
// (maxRecvSize) and the abort channel's port; destroy_link ends it.
//
// VISA's END is a flag of device_write (set on the last chunk of a message only) and a
// reason bit of device_read, which also reports the termination character (when the read
// asked for one) and a full request. A response message is read until END or that
// character; each call carries the time left of VI_ATTR_TMO_VALUE as io_timeout, and the
// socket waits as long, plus a little for the device's own time-out answer to arrive.
//
// The peer is not trusted: records are capped before they are held, every length is
// checked against the bytes present and against what was asked for, a reply to an earlier
// call that was given up is recognised by its transaction id and dropped. A peer that
// closes gives VI_ERROR_CONN_LOST, one that stalls VI_ERROR_TMO, one that sends what is no
// VXI-11 reply VI_ERROR_IO.
#include "vxi11_link.h"

#include <algorithm>
#include <cstring>

#include "lan/onc_rpc.h"
#include "lan/vxi11.h"
#include "lan/xdr.h"
#include "socket_link.h"

namespace simvisa {
namespace {

namespace vxi = lan::vxi11;

// The most a device_read asks for at once: a whole large response message (the Q2718's
// longest is 2 MiB) in one call.
constexpr std::uint32_t kReadRequest = 2u << 20;
// The largest write chunk, whatever maxRecvSize the device offers.
constexpr std::size_t kMaxWriteChunk = 1u << 20;
// A record longer than a read's request and the reply around it is no answer of ours.
constexpr std::size_t kMaxRecord = kReadRequest + 4096;
// A response message beyond this is a broken device.
constexpr std::size_t kMaxMessage = 64u << 20;
// How long the socket waits beyond a call's io_timeout for the device's own answer.
constexpr auto kGrace = std::chrono::milliseconds(50);
// How long closing a session waits for destroy_link's answer.
constexpr auto kCloseWait = std::chrono::milliseconds(500);

std::uint32_t IoTimeout(Clock::time_point deadline)
{
    return static_cast<std::uint32_t>(RemainingMs(deadline));
}

// A device error as VISA's status.
ViStatus StatusOfError(std::int32_t error)
{
    switch (error) {
    case vxi::kNoError:
        return VI_SUCCESS;
    case vxi::kIoTimeout:
        return VI_ERROR_TMO;
    case vxi::kDeviceLockedByAnotherLink:
        return VI_ERROR_RSRC_LOCKED;
    case vxi::kNoLockHeldByThisLink:
        return VI_ERROR_SESN_NLOCKED;
    case vxi::kInvalidLinkIdentifier:
        return VI_ERROR_CONN_LOST; // the device no longer knows the link
    case vxi::kOperationNotSupported:
        return VI_ERROR_NSUP_OPER;
    case vxi::kAbort:
        return VI_ERROR_ABORT;
    default:
        return VI_ERROR_IO;
    }
}

// A reply that does not decode as the procedure's: a device that answers an error with
// the error alone (some leave out the fields that follow it) still says which; anything
// else is no reply.
ViStatus ErrorOfShortReply(const std::string& results)
{
    lan::XdrReader in(results);
    std::int32_t error = 0;
    if (in.GetI32(error) && error != vxi::kNoError) return StatusOfError(error);
    return VI_ERROR_IO;
}

std::string PeerAddress(platform::Socket fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    char text[NI_MAXHOST] = {};
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return "";
    return text;
}

} // namespace

/// @brief ONC RPC calls over one TCP connection, one at a time (the caller serialises).
class RpcChannel {
public:
    static std::unique_ptr<RpcChannel> Open(const std::string& host, int port,
                                            std::chrono::milliseconds timeout, ViStatus& status)
    {
        const platform::Socket fd = ConnectStream(host, port, timeout, status);
        if (fd == platform::kNoSocket) return nullptr;
        return std::unique_ptr<RpcChannel>(new RpcChannel(fd));
    }
    ~RpcChannel() { platform::CloseSocket(m_fd); }
    RpcChannel(const RpcChannel&) = delete;
    RpcChannel& operator=(const RpcChannel&) = delete;

    platform::Socket Fd() const { return m_fd; }

    // Calls prog/vers/proc with XDR `args`, waiting for the reply until `deadline`;
    // `results` is what follows an accepted, successful reply.
    ViStatus Call(std::uint32_t prog, std::uint32_t vers, std::uint32_t proc, std::string_view args,
                  Clock::time_point deadline, std::string& results)
    {
        if (m_lost) return VI_ERROR_CONN_LOST;
        const std::uint32_t xid = ++m_xid;
        const ViStatus sent =
            Send(lan::EncodeRecord(lan::EncodeCall(xid, prog, vers, proc, args)), deadline);
        if (sent < VI_SUCCESS) return sent;
        for (;;) {
            std::string record;
            const ViStatus got = Receive(deadline, record);
            if (got < VI_SUCCESS) return got;
            const auto reply = lan::DecodeReply(record);
            if (!reply) return VI_ERROR_IO;
            if (reply->xid != xid) continue; // the late answer to a call given up before
            if (!reply->accepted || reply->stat != lan::AcceptStat::Success) return VI_ERROR_IO;
            results.assign(reply->results);
            return VI_SUCCESS;
        }
    }

private:
    explicit RpcChannel(platform::Socket fd) : m_fd(fd), m_reader(kMaxRecord) {}

    ViStatus Send(const std::string& bytes, Clock::time_point deadline)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const long n = platform::SendSome(m_fd, bytes.data() + sent, bytes.size() - sent);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            const int error = n < 0 ? platform::LastSocketError() : 0;
            if (n < 0 && platform::Interrupted(error)) continue;
            if (n < 0 && platform::WouldBlock(error)) {
                platform::PollEntry p{m_fd, POLLOUT, 0};
                if (platform::PollSockets(&p, 1, RemainingMs(deadline)) == 1) continue;
                // Part of a record went out: the stream cannot carry another call.
                if (sent > 0) m_lost = true;
                return VI_ERROR_TMO;
            }
            m_lost = true;
            return VI_ERROR_CONN_LOST;
        }
        return VI_SUCCESS;
    }

    // The next whole record, joined from its fragments.
    ViStatus Receive(Clock::time_point deadline, std::string& record)
    {
        for (;;) {
            if (m_inputPos < m_input.size()) {
                m_inputPos += m_reader.Feed(std::string_view(m_input).substr(m_inputPos));
                if (m_inputPos == m_input.size()) {
                    m_input.clear();
                    m_inputPos = 0;
                }
            }
            if (m_reader.Failed()) {
                m_lost = true; // a record past any answer we asked for: the stream is lost
                return VI_ERROR_IO;
            }
            if (m_reader.HasRecord()) {
                record = m_reader.TakeRecord();
                return VI_SUCCESS;
            }
            platform::PollEntry p{m_fd, POLLIN, 0};
            const int ready = platform::PollSockets(&p, 1, RemainingMs(deadline));
            if (ready == 0) return VI_ERROR_TMO;
            if (ready < 0) {
                if (platform::Interrupted(platform::LastSocketError())) continue;
                return VI_ERROR_IO;
            }
            char chunk[65536];
            const long n = platform::ReceiveSome(m_fd, chunk, sizeof chunk);
            if (n > 0) {
                m_input.append(chunk, static_cast<size_t>(n));
            } else if (n == 0) {
                m_lost = true;
                return VI_ERROR_CONN_LOST;
            } else {
                const int error = platform::LastSocketError();
                if (platform::Interrupted(error) || platform::WouldBlock(error)) continue;
                m_lost = true;
                return VI_ERROR_CONN_LOST;
            }
        }
    }

    platform::Socket m_fd;
    lan::RecordReader m_reader;
    std::string m_input; // received, not yet fed to the record reader
    size_t m_inputPos = 0;
    std::uint32_t m_xid = 0x53460000; // any start will do; replies are matched to it
    bool m_lost = false;
};

Vxi11Link::Vxi11Link(std::unique_ptr<RpcChannel> core, std::string host, std::string address)
    : m_core(std::move(core)), m_host(std::move(host)), m_address(std::move(address))
{
}

std::unique_ptr<Vxi11Link> Vxi11Link::Connect(const std::string& host, int corePort,
                                              const std::string& device,
                                              std::chrono::milliseconds timeout, ViStatus& status)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string results;
    if (corePort < 0) {
        // The portmapper: GETPORT {core program, version 1, TCP}.
        auto pmap = RpcChannel::Open(host, lan::pmap::kPort, timeout, status);
        if (!pmap) return nullptr;
        lan::XdrWriter args;
        lan::pmap::Mapping wanted;
        wanted.prog = vxi::kCoreProgram;
        wanted.vers = vxi::kVersion;
        wanted.prot = lan::pmap::kProtoTcp;
        lan::pmap::Encode(args, wanted);
        status = pmap->Call(lan::pmap::kProgram, lan::pmap::kVersion2, lan::pmap::kProcGetPort,
                            args.Bytes(), deadline, results);
        if (status < VI_SUCCESS) return nullptr;
        lan::XdrReader in(results);
        std::uint32_t port = 0;
        if (!in.GetU32(port) || port > 65535) {
            status = VI_ERROR_IO;
            return nullptr;
        }
        if (port == 0) { // no core channel registered there: no VXI-11 instrument
            status = VI_ERROR_RSRC_NFOUND;
            return nullptr;
        }
        corePort = static_cast<int>(port);
    }
    auto core =
        RpcChannel::Open(host, corePort, std::chrono::milliseconds(RemainingMs(deadline)), status);
    if (!core) return nullptr;
    const std::string address = PeerAddress(core->Fd());

    static std::atomic<std::int32_t> s_clientId{1};
    lan::XdrWriter args;
    vxi::CreateLinkParms parms;
    parms.clientId = s_clientId++;
    parms.device = device;
    vxi::Encode(args, parms);
    status = core->Call(vxi::kCoreProgram, vxi::kVersion, vxi::kCreateLink, args.Bytes(), deadline,
                        results);
    if (status < VI_SUCCESS) return nullptr;
    vxi::CreateLinkResp resp;
    lan::XdrReader in(results);
    if (!vxi::Decode(in, resp)) {
        status = VI_ERROR_IO;
        return nullptr;
    }
    if (resp.error != vxi::kNoError) {
        status = resp.error == vxi::kDeviceNotAccessible ? VI_ERROR_RSRC_NFOUND
                 : resp.error == vxi::kOutOfResources    ? VI_ERROR_RSRC_BUSY
                                                         : VI_ERROR_IO;
        return nullptr;
    }
    if (resp.maxRecvSize == 0) {
        status = VI_ERROR_IO; // a device that takes no bytes cannot be written to
        return nullptr;
    }
    std::unique_ptr<Vxi11Link> link(new Vxi11Link(std::move(core), host, address));
    link->m_lid = resp.lid;
    link->m_abortPort = resp.abortPort;
    link->m_writeChunk = std::min<std::size_t>(resp.maxRecvSize, kMaxWriteChunk);
    status = VI_SUCCESS;
    return link;
}

Vxi11Link::~Vxi11Link()
{
    std::lock_guard lock(m_mutex);
    lan::XdrWriter args;
    args.PutI32(m_lid);
    std::string results;
    m_core->Call(vxi::kCoreProgram, vxi::kVersion, vxi::kDestroyLink, args.Bytes(),
                 Clock::now() + kCloseWait, results);
}

ViStatus Vxi11Link::CoreCall(std::uint32_t proc, const std::string& args,
                             Clock::time_point deadline, std::string& results)
{
    return m_core->Call(vxi::kCoreProgram, vxi::kVersion, proc, args, deadline + kGrace, results);
}

ViStatus Vxi11Link::Write(std::string_view bytes, bool end)
{
    std::lock_guard lock(m_mutex);
    m_busy = true;
    struct Idle {
        std::atomic<bool>& busy;
        ~Idle() { busy = false; }
    } idle{m_busy};
    const ViUInt32 timeout = m_writeTimeout;
    const Clock::time_point deadline = timeout == VI_TMO_INFINITE
                                           ? Clock::now() + std::chrono::hours(24 * 365 * 10)
                                           : Clock::now() + std::chrono::milliseconds(timeout);
    size_t done = 0;
    do {
        const size_t size = std::min(m_writeChunk, bytes.size() - done);
        const bool last = done + size == bytes.size();
        vxi::DeviceWriteParms parms;
        parms.lid = m_lid;
        parms.ioTimeout = IoTimeout(deadline);
        parms.flags = last && end ? vxi::kFlagEnd : 0;
        parms.data.assign(bytes.substr(done, size));
        lan::XdrWriter args;
        vxi::Encode(args, parms);
        std::string results;
        const ViStatus status = CoreCall(vxi::kDeviceWrite, args.Bytes(), deadline, results);
        if (status < VI_SUCCESS) return status;
        vxi::DeviceWriteResp resp;
        lan::XdrReader in(results);
        if (!vxi::Decode(in, resp)) return ErrorOfShortReply(results);
        if (resp.size > size) return VI_ERROR_IO;
        if (resp.error != vxi::kNoError) return StatusOfError(resp.error);
        // A device may take part of a chunk; the rest goes again (and END with the last).
        done += resp.size;
        if (resp.size == 0 && Clock::now() >= deadline) return VI_ERROR_TMO;
    } while (done < bytes.size());
    return VI_SUCCESS;
}

ViStatus Vxi11Link::Read(Clock::time_point deadline, std::string& message)
{
    std::lock_guard lock(m_mutex);
    m_busy = true;
    struct Idle {
        std::atomic<bool>& busy;
        ~Idle() { busy = false; }
    } idle{m_busy};
    std::string got;
    const int termChar = m_termChar;
    for (;;) {
        vxi::DeviceReadParms parms;
        parms.lid = m_lid;
        parms.requestSize = kReadRequest;
        parms.ioTimeout = IoTimeout(deadline);
        if (termChar >= 0) {
            parms.flags = vxi::kFlagTermCharSet;
            parms.termChar = static_cast<std::uint8_t>(termChar);
        }
        lan::XdrWriter args;
        vxi::Encode(args, parms);
        std::string results;
        const ViStatus status = CoreCall(vxi::kDeviceRead, args.Bytes(), deadline, results);
        if (status < VI_SUCCESS) return status;
        vxi::DeviceReadResp resp;
        lan::XdrReader in(results);
        if (!vxi::Decode(in, resp, kReadRequest)) return ErrorOfShortReply(results);
        if (resp.error != vxi::kNoError) return StatusOfError(resp.error);
        if (got.size() + resp.data.size() > kMaxMessage) return VI_ERROR_IO;
        got += resp.data;
        if ((resp.reason & (vxi::kReasonEnd | vxi::kReasonTermChar)) != 0) break;
        // Neither END nor the character yet: the message goes on in the next read, until
        // the time-out.
        if (Clock::now() >= deadline) return VI_ERROR_TMO;
    }
    message = std::move(got);
    return VI_SUCCESS;
}

ViStatus Vxi11Link::GenericCall(std::uint32_t proc, Clock::time_point deadline)
{
    vxi::DeviceGenericParms parms;
    parms.lid = m_lid;
    parms.ioTimeout = IoTimeout(deadline);
    lan::XdrWriter args;
    vxi::Encode(args, parms);
    std::string results;
    const ViStatus status = CoreCall(proc, args.Bytes(), deadline, results);
    if (status < VI_SUCCESS) return status;
    lan::XdrReader in(results);
    std::int32_t error = 0;
    if (!in.GetI32(error)) return VI_ERROR_IO;
    return StatusOfError(error);
}

void Vxi11Link::Abort()
{
    if (m_abortPort == 0 || m_abortPort > 65535) return;
    std::lock_guard lock(m_abortMutex);
    ViStatus status = VI_SUCCESS;
    if (!m_abort) {
        m_abort = RpcChannel::Open(m_host, static_cast<int>(m_abortPort),
                                   std::chrono::milliseconds(500), status);
        if (!m_abort) return;
    }
    lan::XdrWriter args;
    args.PutI32(m_lid);
    std::string results;
    status = m_abort->Call(vxi::kAbortProgram, vxi::kVersion, vxi::kDeviceAbort, args.Bytes(),
                           Clock::now() + std::chrono::milliseconds(500), results);
    if (status == VI_ERROR_CONN_LOST) m_abort.reset(); // opened again next time
}

void Vxi11Link::Clear() { ClearDevice(Clock::now() + std::chrono::seconds(2)); }

ViStatus Vxi11Link::ClearDevice(Clock::time_point deadline)
{
    // A read or write another thread waits in is ended through the abort channel, so that
    // the clear does not wait for its time-out; asked again while that call goes on (an
    // abort that reaches the device before the call does ends nothing).
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (m_busy) Abort();
    while (!lock.try_lock_for(std::chrono::milliseconds(50))) {
        if (Clock::now() >= deadline) return VI_ERROR_TMO;
        if (m_busy) Abort();
    }
    return GenericCall(vxi::kDeviceClear, deadline);
}

ViStatus Vxi11Link::ReadStb(Clock::time_point deadline, ViUInt16& stb)
{
    std::lock_guard lock(m_mutex);
    vxi::DeviceGenericParms parms;
    parms.lid = m_lid;
    parms.ioTimeout = IoTimeout(deadline);
    lan::XdrWriter args;
    vxi::Encode(args, parms);
    std::string results;
    const ViStatus status = CoreCall(vxi::kDeviceReadStb, args.Bytes(), deadline, results);
    if (status < VI_SUCCESS) return status;
    vxi::DeviceReadStbResp resp;
    lan::XdrReader in(results);
    if (!vxi::Decode(in, resp)) return ErrorOfShortReply(results);
    if (resp.error != vxi::kNoError) return StatusOfError(resp.error);
    stb = resp.stb;
    return VI_SUCCESS;
}

ViStatus Vxi11Link::Trigger(Clock::time_point deadline)
{
    std::lock_guard lock(m_mutex);
    return GenericCall(vxi::kDeviceTrigger, deadline);
}

ViStatus Vxi11Link::Lock(ViUInt32 waitMs, Clock::time_point deadline)
{
    std::lock_guard lock(m_mutex);
    vxi::DeviceLockParms parms;
    parms.lid = m_lid;
    parms.flags = waitMs > 0 ? vxi::kFlagWaitLock : 0;
    parms.lockTimeout = waitMs;
    lan::XdrWriter args;
    vxi::Encode(args, parms);
    std::string results;
    const ViStatus status = CoreCall(vxi::kDeviceLock, args.Bytes(), deadline, results);
    if (status < VI_SUCCESS) return status;
    lan::XdrReader in(results);
    std::int32_t error = 0;
    if (!in.GetI32(error)) return VI_ERROR_IO;
    // Another link's lock that outlasted the wait: the lock was not had in time.
    if (error == vxi::kDeviceLockedByAnotherLink && waitMs > 0) return VI_ERROR_TMO;
    return StatusOfError(error);
}

ViStatus Vxi11Link::Unlock(Clock::time_point deadline)
{
    std::lock_guard lock(m_mutex);
    lan::XdrWriter args;
    args.PutI32(m_lid);
    std::string results;
    const ViStatus status = CoreCall(vxi::kDeviceUnlock, args.Bytes(), deadline, results);
    if (status < VI_SUCCESS) return status;
    lan::XdrReader in(results);
    std::int32_t error = 0;
    if (!in.GetI32(error)) return VI_ERROR_IO;
    return StatusOfError(error);
}

std::optional<AttrValue> Vxi11Link::LinkAttribute(ViAttr attr)
{
    if (attr == VI_ATTR_TCPIP_ADDR && !m_address.empty()) return AttrValue{0, m_address};
    return std::nullopt;
}

} // namespace simvisa
