// mtq2718-sim --vxi11 as a process, spoken to in ONC RPC records written here byte by byte:
// links and locks across connections, reads and their reasons, the status byte, device
// clear and abort, the stream's edges (fragments, unpadded data, a half-closed client), and
// the portmapper on port 111. The server binds port 111 when it can, so these tests take
// ctest's lock on it (RESOURCE_LOCK port_111).
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lan/onc_rpc.h"
#include "lan/vxi11.h"
#include "lan/xdr.h"
#include "platform/child_process.h"
#include "platform/sockets.h"

namespace {

namespace vx = lan::vxi11;
using Clock = std::chrono::steady_clock;
constexpr int kTimeoutMs = 10000;

/// @brief The server with its VXI-11 channels, started on free ports.
class Vxi11Sim {
public:
    Vxi11Sim()
    {
        using Stream = platform::ChildProcess::Stream;
        if (!m_process.Start({MTQ2718_SIM_PATH, "--port", "0", "--vxi11"}, std::nullopt,
                             Stream::Pipe(), Stream::Null()))
            ADD_FAILURE() << m_process.Error();
        const std::string listening = Line();
        m_strVxi11 = Line();
        std::smatch m;
        if (std::regex_search(listening, m, std::regex(R"(^listening on [0-9.]+:(\d+))")))
            m_nRaw = std::stoi(m[1]);
        if (std::regex_search(m_strVxi11, m, std::regex(R"(:(\d+) \(abort channel (\d+)\))"))) {
            m_nCore = std::stoi(m[1]);
            m_nAbort = std::stoi(m[2]);
        }
        EXPECT_GT(m_nCore, 0) << m_strVxi11;
    }
    ~Vxi11Sim()
    {
        m_process.RequestStop();
        EXPECT_EQ(m_process.Wait(kTimeoutMs), 0) << "a stop request ends both servers cleanly";
    }
    int Raw() const { return m_nRaw; }
    int Core() const { return m_nCore; }
    int Abort() const { return m_nAbort; }
    const std::string& Vxi11Line() const { return m_strVxi11; }

private:
    std::string Line()
    {
        std::string line;
        char c = 0;
        while (m_process.ReadOut(&c, 1, kTimeoutMs) == 1 && c != '\n')
            line += c;
        return line;
    }
    platform::ChildProcess m_process;
    std::string m_strVxi11;
    int m_nRaw = 0;
    int m_nCore = 0;
    int m_nAbort = 0;
};

/// @brief A blocking RPC client over TCP, or over UDP for the portmapper.
class Rpc {
public:
    explicit Rpc(int port, int type = SOCK_STREAM) : m_nType(type)
    {
        m_fd = platform::OpenBlockingSocket(AF_INET, type, 0);
        platform::SetReceiveTimeout(m_fd, kTimeoutMs);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ~Rpc() { platform::CloseSocket(m_fd); }
    Rpc(const Rpc&) = delete;
    Rpc& operator=(const Rpc&) = delete;

    void Send(const std::string& bytes)
    {
        ASSERT_EQ(platform::SendSome(m_fd, bytes.data(), bytes.size()), long(bytes.size()));
    }
    std::string CallBytes(std::uint32_t prog, std::uint32_t vers, std::uint32_t proc,
                          const std::string& args)
    {
        const std::string call = lan::EncodeCall(++m_nXid, prog, vers, proc, args);
        return m_nType == SOCK_STREAM ? lan::EncodeRecord(call) : call;
    }
    // The next reply's record (a datagram over UDP); empty when none came in time.
    std::string Record()
    {
        char buf[16 * 1024];
        if (m_nType != SOCK_STREAM) {
            const long n = platform::ReceiveSome(m_fd, buf, sizeof buf);
            return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
        }
        lan::RecordReader reader(1 << 22);
        for (;;) {
            m_strLeft.erase(0, reader.Feed(m_strLeft));
            if (reader.HasRecord()) return reader.TakeRecord();
            const long n = platform::ReceiveSome(m_fd, buf, sizeof buf);
            if (n <= 0) return {};
            m_strLeft.append(buf, static_cast<std::size_t>(n));
        }
    }
    // A call's results, when it was accepted and succeeded.
    std::optional<std::string> Call(std::uint32_t prog, std::uint32_t vers, std::uint32_t proc,
                                    const std::string& args)
    {
        Send(CallBytes(prog, vers, proc, args));
        return Results();
    }
    std::optional<std::string> Results()
    {
        m_strRecord = Record();
        const auto reply = lan::DecodeReply(m_strRecord);
        if (!reply || !reply->accepted || reply->stat != lan::AcceptStat::Success)
            return std::nullopt;
        return std::string(reply->results);
    }
    platform::Socket Fd() const { return m_fd; }

private:
    platform::Socket m_fd;
    int m_nType;
    std::uint32_t m_nXid = 0;
    std::string m_strLeft;
    std::string m_strRecord;
};

template <typename T> std::string Xdr(const T& m)
{
    lan::XdrWriter w;
    vx::Encode(w, m);
    return w.Take();
}
std::string Word(std::uint32_t v)
{
    lan::XdrWriter w;
    w.PutU32(v);
    return w.Take();
}
std::int32_t FirstWord(const std::optional<std::string>& results)
{
    if (!results) return -1000; // no accepted reply at all
    lan::XdrReader in(*results);
    std::int32_t v = -1000;
    in.GetI32(v);
    return v;
}

/// @brief One client's core channel connection with its link.
class Link {
public:
    explicit Link(int port, const std::string& device = "inst0") : rpc(port)
    {
        const auto r = rpc.Call(vx::kCoreProgram, 1, vx::kCreateLink,
                                Xdr(vx::CreateLinkParms{1, false, 0, device}));
        if (r) {
            lan::XdrReader results(*r);
            vx::Decode(results, link);
        }
    }
    std::int32_t Write(const std::string& data, std::uint32_t flags = vx::kFlagEnd,
                       std::uint32_t lockTimeout = 0)
    {
        // The whole Device_WriteResp, also with an error: clients unpack its size.
        const auto results =
            rpc.Call(vx::kCoreProgram, 1, vx::kDeviceWrite,
                     Xdr(vx::DeviceWriteParms{link.lid, 1000, lockTimeout, flags, data}));
        vx::DeviceWriteResp r{-1000, 0};
        const std::string bytes = results.value_or("");
        lan::XdrReader in(bytes);
        return vx::Decode(in, r) && in.AtEnd() ? r.error : -1000;
    }
    vx::DeviceReadResp Read(std::uint32_t requestSize = 1 << 20, std::uint32_t ioTimeout = 2000,
                            std::uint32_t flags = 0, char termChar = 0)
    {
        vx::DeviceReadResp r{-1000, 0, {}};
        const auto results =
            rpc.Call(vx::kCoreProgram, 1, vx::kDeviceRead,
                     Xdr(vx::DeviceReadParms{link.lid, requestSize, ioTimeout, 0, flags,
                                             static_cast<std::uint8_t>(termChar)}));
        if (results) {
            lan::XdrReader in(*results);
            vx::Decode(in, r, 1 << 22);
        }
        return r;
    }
    std::string Ask(const std::string& query)
    {
        Write(query);
        return Read().data;
    }
    std::int32_t Generic(std::uint32_t proc, std::uint32_t flags = 0, std::uint32_t lockTimeout = 0)
    {
        return FirstWord(rpc.Call(vx::kCoreProgram, 1, proc,
                                  Xdr(vx::DeviceGenericParms{link.lid, flags, lockTimeout, 1000})));
    }
    int Stb()
    {
        const auto results = rpc.Call(vx::kCoreProgram, 1, vx::kDeviceReadStb,
                                      Xdr(vx::DeviceGenericParms{link.lid, 0, 0, 1000}));
        vx::DeviceReadStbResp r{-1, 0};
        if (results) {
            lan::XdrReader in(*results);
            vx::Decode(in, r);
        }
        return r.error == 0 ? r.stb : -1;
    }
    std::int32_t Lock(std::uint32_t flags = 0, std::uint32_t lockTimeout = 0)
    {
        return FirstWord(rpc.Call(vx::kCoreProgram, 1, vx::kDeviceLock,
                                  Xdr(vx::DeviceLockParms{link.lid, flags, lockTimeout})));
    }
    std::int32_t LidOnly(std::uint32_t proc, std::int32_t lid)
    {
        return FirstWord(
            rpc.Call(vx::kCoreProgram, 1, proc, Word(static_cast<std::uint32_t>(lid))));
    }

    Rpc rpc;
    vx::CreateLinkResp link{-1000, 0, 0, 0};
};

TEST(Vxi11ServerTest, LinksAndLocksAcrossConnections)
{
    Vxi11Sim sim;
    // Every name of the one instrument reaches it; other forms are refused with error 3.
    const struct {
        const char* device;
        std::int32_t error;
    } names[] = {{"inst0", 0},   {"INST1", 0},   {"gpib0,5", 0}, {"gpib0,5,3", 0},
                 {"hislip0", 0}, {"inst", 3},    {"gpib0", 3},   {"gpib0,31", 3},
                 {"com1", 3},    {"inst0 x", 3}, {"", 3}};
    for (const auto& n : names) {
        Link l(sim.Core(), n.device);
        EXPECT_EQ(l.link.error, n.error) << n.device;
        if (n.error == 0) {
            EXPECT_EQ(l.Ask("*IDN?").rfind("MARVOLD-TESSIAN,Q2718,", 0), 0u) << n.device;
            EXPECT_EQ(l.link.maxRecvSize, 16u * 1024);
            EXPECT_EQ(l.link.abortPort, static_cast<std::uint32_t>(sim.Abort()));
        }
    }

    auto a = std::make_unique<Link>(sim.Core());
    Link b(sim.Core(), "gpib0,5");
    EXPECT_NE(a->link.lid, b.link.lid) << "link ids are unique across connections";
    EXPECT_EQ(b.LidOnly(vx::kDestroyLink, a->link.lid), vx::kInvalidLinkIdentifier)
        << "another connection's link is not this one's";
    EXPECT_EQ(b.LidOnly(vx::kDeviceUnlock, b.link.lid), vx::kNoLockHeldByThisLink);
    EXPECT_EQ(b.Write("*CLS"), vx::kNoError) << "no lock held: never error 11";
    EXPECT_EQ(a->Lock(), vx::kNoError);
    EXPECT_EQ(a->Write("SAMP:COUN 2000"), vx::kNoError) << "the holder goes on";
    EXPECT_EQ(b.Write("SAMP:COUN 3000"), vx::kDeviceLockedByAnotherLink);
    EXPECT_EQ(b.Generic(vx::kDeviceClear), vx::kDeviceLockedByAnotherLink);
    EXPECT_EQ(b.Lock(), vx::kDeviceLockedByAnotherLink);
    const auto t0 = Clock::now();
    EXPECT_EQ(b.Write("SAMP:COUN 3000", vx::kFlagEnd | vx::kFlagWaitLock, 300),
              vx::kDeviceLockedByAnotherLink);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300)) << "waited lock_timeout";
    EXPECT_EQ(b.LidOnly(vx::kDeviceUnlock, b.link.lid), vx::kNoLockHeldByThisLink);

    // A lock waited for is given when its holder's connection closes.
    const std::int32_t oldLid = a->link.lid;
    b.rpc.Send(b.rpc.CallBytes(vx::kCoreProgram, 1, vx::kDeviceLock,
                               Xdr(vx::DeviceLockParms{b.link.lid, vx::kFlagWaitLock, 5000})));
    a.reset();
    EXPECT_EQ(FirstWord(b.rpc.Results()), vx::kNoError);
    EXPECT_EQ(b.Ask("SAMP:COUN?"), "2000,0\n");
    EXPECT_EQ(b.LidOnly(vx::kDeviceUnlock, b.link.lid), vx::kNoError);
    Link c(sim.Core());
    EXPECT_NE(c.link.lid, oldLid) << "a closed link's id is not given again";

    // The interrupt channel and SRQ are not supported; unknown procedures are not served.
    EXPECT_EQ(
        FirstWord(c.rpc.Call(vx::kCoreProgram, 1, vx::kCreateIntrChan, std::string(20, '\0'))),
        vx::kOperationNotSupported);
    EXPECT_EQ(FirstWord(c.rpc.Call(vx::kCoreProgram, 1, vx::kDestroyIntrChan, "")),
              vx::kOperationNotSupported);
    EXPECT_EQ(
        FirstWord(c.rpc.Call(vx::kCoreProgram, 1, vx::kDeviceEnableSrq,
                             Word(static_cast<std::uint32_t>(c.link.lid)) + Word(1) + Word(0))),
        vx::kOperationNotSupported);
    EXPECT_FALSE(c.rpc.Call(vx::kCoreProgram, 1, 99, ""));
    EXPECT_FALSE(c.rpc.Call(vx::kCoreProgram, 2, vx::kDeviceLock, "")) << "version 2: mismatch";
    EXPECT_EQ(c.LidOnly(vx::kDestroyLink, c.link.lid), vx::kNoError);
    EXPECT_EQ(c.Write("*CLS"), vx::kInvalidLinkIdentifier);
}

TEST(Vxi11ServerTest, ReadsGiveTheirReasonsAndTheStatusByteTellsWhatWaits)
{
    Vxi11Sim sim;
    Link l(sim.Core());
    EXPECT_EQ(l.Stb() & 0x10, 0);
    ASSERT_EQ(l.Write("*ID", 0), 0);
    ASSERT_EQ(l.Write("N?", vx::kFlagEnd), 0) << "END with the second piece ends the message";
    EXPECT_EQ(l.Stb() & 0x10, 0x10) << "MAV: a response waits";
    const std::string idn = "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00\n";
    const struct {
        std::uint32_t requestSize;
        std::uint32_t flags;
        char termChar;
        std::string data;
        std::uint32_t reason;
    } reads[] = {
        {10, 0, 0, "MARVOLD-TE", vx::kReasonRequestCount},
        {100, vx::kFlagTermCharSet, ',', "SSIAN,", vx::kReasonTermChar},
        {5, vx::kFlagTermCharSet, '!', "Q2718", vx::kReasonRequestCount},
        {static_cast<std::uint32_t>(idn.size() - 21), 0, 0, idn.substr(21),
         vx::kReasonEnd | vx::kReasonRequestCount}, // both at once
    };
    for (const auto& r : reads) {
        const auto got = l.Read(r.requestSize, 2000, r.flags, r.termChar);
        EXPECT_EQ(got.error, 0);
        EXPECT_EQ(got.data, r.data);
        EXPECT_EQ(got.reason, r.reason) << r.data;
    }
    EXPECT_EQ(l.Stb() & 0x10, 0);
    const auto t0 = Clock::now();
    EXPECT_EQ(l.Read(100, 200).error, vx::kIoTimeout) << "nothing to read: io_timeout";
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(200));

    // Device clear empties the output; the next query is answered (no -410 from it).
    ASSERT_EQ(l.Write("*IDN?"), 0);
    EXPECT_EQ(l.Generic(vx::kDeviceClear), 0);
    EXPECT_EQ(l.Stb() & 0x10, 0);
    EXPECT_EQ(l.Ask("SYST:ERR?"), "0,\"No error\"\n");
    // ... and the input: a message begun before the clear is gone after it.
    ASSERT_EQ(l.Write("*IDN", 0), 0);
    EXPECT_EQ(l.Generic(vx::kDeviceClear), 0);
    EXPECT_EQ(l.Ask("*OPC?;:SYST:ERR?"), "1;0,\"No error\"\n");
    // Errors show in the status byte (bit 2, error queue not empty).
    ASSERT_EQ(l.Write("SAMP:COUN 0"), 0);
    EXPECT_EQ(l.Stb() & 0x04, 0x04);
    EXPECT_EQ(l.Ask("SYST:ERR?").rfind("-222,", 0), 0u);

    // A write over maxRecvSize is refused; a message longer than that arrives in pieces.
    EXPECT_EQ(l.Write(std::string(16 * 1024 + 1, ' ')), vx::kParameterError);
    std::string longMessage;
    while (longMessage.size() < 20000)
        longMessage += "*CLS;";
    longMessage += "SAMP:COUN 4321";
    ASSERT_EQ(l.Write(longMessage.substr(0, 16384), 0), 0);
    ASSERT_EQ(l.Write(longMessage.substr(16384)), 0);
    EXPECT_EQ(l.Ask("SAMP:COUN?;:SYST:ERR?"), "4321,0;0,\"No error\"\n");
}

TEST(Vxi11ServerTest, FramedStreamEdges)
{
    Vxi11Sim sim;
    Link l(sim.Core());
    ASSERT_EQ(l.link.error, 0);
    auto call = [&](std::uint32_t proc, const std::string& args) {
        return lan::EncodeCall(77, vx::kCoreProgram, 1, proc, args);
    };
    auto write = [&](const std::string& data) {
        return Xdr(vx::DeviceWriteParms{l.link.lid, 1000, 0, vx::kFlagEnd, data});
    };
    // device_write's data, "*IDN?", is its last item: here without its three bytes of padding.
    const std::string unpadded = call(vx::kDeviceWrite, write("*IDN?"))
                                     .substr(0, call(vx::kDeviceWrite, write("*IDN?")).size() - 3);
    const struct {
        const char* what;
        std::string bytes;
        std::int32_t error;
        std::uint32_t size;
    } writes[] = {
        {"a record split across fragments",
         lan::EncodeRecord(call(vx::kDeviceWrite, write("*CLS")), 5), 0, 4},
        {"a payload with no XDR padding", lan::EncodeRecord(unpadded), 0, 5},
    };
    for (const auto& w : writes) {
        for (const char ch : w.bytes) // byte by byte: every header and fragment in pieces
            l.rpc.Send(std::string(1, ch));
        const auto results = l.rpc.Results();
        ASSERT_TRUE(results) << w.what;
        lan::XdrReader in(*results);
        vx::DeviceWriteResp r;
        ASSERT_TRUE(vx::Decode(in, r)) << w.what;
        EXPECT_EQ(r.error, w.error) << w.what;
        EXPECT_EQ(r.size, w.size) << w.what;
    }
    EXPECT_EQ(l.Read().data.rfind("MARVOLD-TESSIAN", 0), 0u);

    // A reply due only after the client half-closed: an acquisition of 0.2 s, a read sent,
    // the sending side shut; the read's answer still comes, then the server closes.
    ASSERT_EQ(l.Write("SAMP:COUN 20000;TIM 1E-5;:INIT;:FETC1?"), 0);
    l.rpc.Send(l.rpc.CallBytes(vx::kCoreProgram, 1, vx::kDeviceRead,
                               Xdr(vx::DeviceReadParms{l.link.lid, 1 << 20, 5000, 0, 0, 0})));
    platform::ShutdownSending(l.rpc.Fd());
    const auto results = l.rpc.Results();
    ASSERT_TRUE(results);
    lan::XdrReader in(*results);
    vx::DeviceReadResp r;
    ASSERT_TRUE(vx::Decode(in, r, 1 << 20));
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.data.size(), 2u + 5 + 40000 + 1);
    EXPECT_EQ(r.reason & vx::kReasonEnd, vx::kReasonEnd);
    EXPECT_TRUE(l.rpc.Record().empty()) << "closed after the last reply";

    // A record past the cap closes its connection before its bytes are taken.
    Rpc hostile(sim.Core());
    hostile.Send(Word(0x80000000u | (1u << 30)));
    EXPECT_TRUE(hostile.Record().empty());
    Link after(sim.Core());
    EXPECT_EQ(after.link.error, 0) << "the server serves on";
}

TEST(Vxi11ServerTest, AbortEndsAReadThatWaits)
{
    Vxi11Sim sim;
    Link l(sim.Core());
    l.rpc.Send(l.rpc.CallBytes(vx::kCoreProgram, 1, vx::kDeviceRead,
                               Xdr(vx::DeviceReadParms{l.link.lid, 100, 8000, 0, 0, 0})));
    Rpc abort(sim.Abort());
    const auto t0 = Clock::now();
    EXPECT_EQ(FirstWord(abort.Call(vx::kAbortProgram, 1, vx::kDeviceAbort,
                                   Word(static_cast<std::uint32_t>(l.link.lid)))),
              vx::kNoError);
    const auto results = l.rpc.Results();
    EXPECT_EQ(FirstWord(results), vx::kAbort);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(FirstWord(abort.Call(vx::kAbortProgram, 1, vx::kDeviceAbort, Word(12345))),
              vx::kInvalidLinkIdentifier);
    EXPECT_EQ(l.Ask("*OPC?"), "1\n") << "the link serves on";
}

TEST(Vxi11ServerTest, RawSocketAndVxi11ClientsShareOneInstrumentAndItsClientLimit)
{
    Vxi11Sim sim;
    Link link(sim.Core());
    std::vector<std::unique_ptr<Rpc>> raw; // plain TCP clients of the raw socket server
    raw.push_back(std::make_unique<Rpc>(sim.Raw()));
    ASSERT_EQ(link.Write("SAMP:COUN 777"), 0);
    raw[0]->Send("SAMP:COUN?\n");
    char answer[16] = {};
    EXPECT_EQ(platform::ReceiveSome(raw[0]->Fd(), answer, 6), 6);
    EXPECT_EQ(std::string(answer, 6), "777,0\n");
    // 16 connections at once over both servers: the 17th, of either kind, is closed at once.
    while (raw.size() < 15)
        raw.push_back(std::make_unique<Rpc>(sim.Raw()));
    raw[14]->Send("*OPC?\n"); // the raw server has taken it (answers it) before it counts
    EXPECT_EQ(platform::ReceiveSome(raw[14]->Fd(), answer, 2), 2);
    for (const int port : {sim.Core(), sim.Raw()}) {
        Rpc past(port);
        past.Send(port == sim.Core()
                      ? past.CallBytes(vx::kCoreProgram, 1, vx::kCreateLink,
                                       Xdr(vx::CreateLinkParms{1, false, 0, "inst0"}))
                      : "*IDN?\n");
        EXPECT_LE(platform::ReceiveSome(past.Fd(), answer, 1), 0) << "port " << port;
    }
    raw.clear();
    // The raw server sees the closes in its own time: a new link is tried until then.
    bool linked = false;
    for (const auto until = Clock::now() + std::chrono::seconds(5);
         !linked && Clock::now() < until;)
        linked = Link(sim.Core()).link.error == 0;
    EXPECT_TRUE(linked) << "slots given back";
}

TEST(Vxi11ServerTest, PortmapperOnPort111OverTcpAndUdp)
{
    Vxi11Sim sim;
    if (sim.Vxi11Line().find("served on TCP and UDP port 111") == std::string::npos)
        GTEST_SKIP() << "port 111 could not be bound (not root?): " << sim.Vxi11Line()
                     << "; the clients' tests reach the core channel by its port then";
    const std::uint32_t core = static_cast<std::uint32_t>(sim.Core());
    lan::XdrWriter getport;
    lan::pmap::Encode(getport, {vx::kCoreProgram, 1, lan::pmap::kProtoTcp, 0});
    lan::XdrWriter getaddr;
    lan::pmap::Encode(getaddr, lan::pmap::Rpcb{vx::kCoreProgram, 1, "tcp", "", ""});
    lan::XdrWriter unknown;
    lan::pmap::Encode(unknown, {vx::kAbortProgram, 1, lan::pmap::kProtoTcp, 0});
    const std::string address =
        lan::pmap::UniversalAddress(0x7F000001, static_cast<std::uint16_t>(core));
    lan::XdrWriter addressXdr;
    addressXdr.PutOpaque(address);
    for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
        Rpc pmap(111, type);
        EXPECT_EQ(pmap.Call(lan::pmap::kProgram, 2, lan::pmap::kProcGetPort, getport.Bytes()),
                  Word(core));
        EXPECT_EQ(pmap.Call(lan::pmap::kProgram, 2, lan::pmap::kProcGetPort, unknown.Bytes()),
                  Word(0));
        for (const std::uint32_t vers : {3u, 4u})
            EXPECT_EQ(
                pmap.Call(lan::pmap::kProgram, vers, lan::pmap::kProcGetPort, getaddr.Bytes()),
                addressXdr.Bytes());
        pmap.Send(pmap.CallBytes(lan::pmap::kProgram, 5, lan::pmap::kProcGetPort, ""));
        const std::string record = pmap.Record();
        const auto reply = lan::DecodeReply(record);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->stat, lan::AcceptStat::ProgMismatch);
        EXPECT_EQ(reply->low, 2u);
        EXPECT_EQ(reply->high, 4u);
    }
}

} // namespace
