// VXI-11 sessions against a scripted core channel on the loopback interface: what a device
// that answers well, splits, lies, stalls, closes or sends garbage does to viRead, and
// what the session's operations put on the wire. The bytes are written out here by hand,
// not with the library's codec, so that the two cannot share a mistake.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sockets.h"
#include "test_support.h"

namespace simvisa_test {
namespace {

std::string W(std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    return std::string(b, 4);
}

std::uint32_t WordAt(const std::string& s, size_t at)
{
    if (at + 4 > s.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::string Opaque(const std::string& bytes, bool pad = true)
{
    std::string out = W(static_cast<std::uint32_t>(bytes.size())) + bytes;
    if (pad) out.append((4 - bytes.size() % 4) % 4, '\0');
    return out;
}

// An accepted, successful reply: xid, REPLY, MSG_ACCEPTED, null verifier, SUCCESS, results.
std::string ReplyBody(std::uint32_t xid, const std::string& results)
{
    return W(xid) + W(1) + W(0) + W(0) + W(0) + W(0) + results;
}

std::string Record(const std::string& body) { return W(0x80000000u | body.size()) + body; }

// device_read's reply: error, reason, data.
std::string ReadResult(std::uint32_t reason, const std::string& data, std::int32_t error = 0)
{
    return W(static_cast<std::uint32_t>(error)) + W(reason) + Opaque(data);
}

/// @brief A VXI-11 core channel for one connection: create_link, device_write and the
/// other procedures answered as a device does; each device_read as the test says.
class FakeCoreChannel {
public:
    using ReadScript = std::function<void(FakeCoreChannel&, std::uint32_t xid)>;

    explicit FakeCoreChannel(ReadScript onRead, std::uint32_t maxRecvSize = 1024)
        : m_onRead(std::move(onRead)), m_maxRecvSize(maxRecvSize)
    {
        m_listen = platform::OpenBlockingSocket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 1);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeCoreChannel()
    {
        m_stop = true;
        shutdown(m_listen, 2);
        platform::CloseSocket(m_listen);
        m_thread.join();
    }
    std::string Name() const { return "TCPIP::127.0.0.1," + std::to_string(m_port) + "::INSTR"; }

    void Send(const std::string& bytes) { platform::SendSome(m_fd, bytes.data(), bytes.size()); }
    void Reply(std::uint32_t xid, const std::string& results)
    {
        Send(Record(ReplyBody(xid, results)));
    }
    void Hangup() { m_hangup = true; }
    int Reads() const { return m_reads; }

    struct Written {
        std::string data;
        std::uint32_t flags;
    };
    std::vector<Written> Writes()
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    // Exactly n bytes, or false when the peer went or the channel is stopping.
    bool ReceiveExact(std::string& out, size_t n)
    {
        out.clear();
        while (out.size() < n && !m_stop) {
            platform::PollEntry p{m_fd, POLLIN, 0};
            if (platform::PollSockets(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            const long got =
                platform::ReceiveSome(m_fd, chunk, std::min(sizeof chunk, n - out.size()));
            if (got <= 0) return false;
            out.append(chunk, static_cast<size_t>(got));
        }
        return out.size() == n;
    }

    void Serve()
    {
        m_fd = platform::AcceptConnection(m_listen, nullptr, nullptr);
        if (m_fd == platform::kNoSocket) return;
        std::string header, call;
        // The client sends each call as one fragment.
        while (!m_hangup && ReceiveExact(header, 4) &&
               ReceiveExact(call, WordAt(header, 0) & 0x7FFFFFFF)) {
            const std::uint32_t xid = WordAt(call, 0);
            const std::uint32_t proc = WordAt(call, 20);
            const size_t args = 40; // after the header and the empty credentials and verifier
            switch (proc) {
            case 10: // create_link: lid 7, no abort channel, maxRecvSize
                Reply(xid, W(0) + W(7) + W(0) + W(m_maxRecvSize));
                break;
            case 11: { // device_write {lid, io_timeout, lock_timeout, flags, data}
                const std::uint32_t size = WordAt(call, args + 16);
                {
                    std::lock_guard lock(m_mutex);
                    m_writes.push_back({call.substr(args + 20, size), WordAt(call, args + 12)});
                }
                Reply(xid, W(0) + W(size));
                break;
            }
            case 12:
                ++m_reads;
                m_onRead(*this, xid);
                break;
            case 13: // device_readstb: MAV
                Reply(xid, W(0) + W(0x10));
                break;
            default: // trigger, clear, lock, unlock, destroy_link: done
                Reply(xid, W(0));
                break;
            }
        }
        platform::CloseSocket(m_fd);
    }

    ReadScript m_onRead;
    std::uint32_t m_maxRecvSize;
    platform::Socket m_listen = platform::kNoSocket;
    platform::Socket m_fd = platform::kNoSocket;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_hangup = false;
    std::atomic<int> m_reads = 0;
    std::mutex m_mutex;
    std::vector<Written> m_writes;
    std::thread m_thread;
};

constexpr ViUInt32 kTimeoutMs = 300;

TEST(Vxi11Peer, EveryAnswerEndsTheReadWithItsStatusAndWithinTheTimeOut)
{
    using F = FakeCoreChannel;
    const struct {
        const char* what;
        F::ReadScript script;
        ViStatus status;
        std::string data;
    } cases[] = {
        {"END with the data", [](F& f, std::uint32_t x) { f.Reply(x, ReadResult(4, "1.5\n")); },
         VI_SUCCESS, "1.5\n"},
        {"the message in two replies, END with the second",
         [](F& f, std::uint32_t x) {
             f.Reply(x, f.Reads() == 1 ? ReadResult(1, "ab") : ReadResult(4, "cd\n"));
         },
         VI_SUCCESS, "abcd\n"},
        {"a reply in two fragments, its data without XDR padding",
         [](F& f, std::uint32_t x) {
             const std::string body = ReplyBody(x, W(0) + W(4) + Opaque("xyz", false));
             f.Send(W(10) + body.substr(0, 10) + W(0x80000000u | (body.size() - 10)) +
                    body.substr(10));
         },
         VI_SUCCESS, "xyz"},
        {"the late reply to an earlier call first",
         [](F& f, std::uint32_t x) {
             f.Reply(x - 1, ReadResult(4, "old\n"));
             f.Reply(x, ReadResult(4, "new\n"));
         },
         VI_SUCCESS, "new\n"},
        {"the device's own time-out",
         [](F& f, std::uint32_t x) { f.Reply(x, ReadResult(0, "", 15)); }, VI_ERROR_TMO, ""},
        {"locked by another link", [](F& f, std::uint32_t x) { f.Reply(x, ReadResult(0, "", 11)); },
         VI_ERROR_RSRC_LOCKED, ""},
        {"the error alone, without the fields after it",
         [](F& f, std::uint32_t x) { f.Reply(x, W(11)); }, VI_ERROR_RSRC_LOCKED, ""},
        {"never END, nothing to read", [](F& f, std::uint32_t x) { f.Reply(x, ReadResult(0, "")); },
         VI_ERROR_TMO, ""},
        {"no answer at all", [](F&, std::uint32_t) {}, VI_ERROR_TMO, ""},
        {"the connection closed", [](F& f, std::uint32_t) { f.Hangup(); }, VI_ERROR_CONN_LOST, ""},
        {"a data length past the record",
         [](F& f, std::uint32_t x) { f.Reply(x, W(0) + W(4) + W(0x00100000) + "abcd"); },
         VI_ERROR_IO, ""},
        {"a record header of 2 GiB", [](F& f, std::uint32_t) { f.Send(W(0xFFFFFFFFu) + "abcd"); },
         VI_ERROR_IO, ""},
        {"a record that is no reply", [](F& f, std::uint32_t) { f.Send(Record("garbage!")); },
         VI_ERROR_IO, ""},
        {"the call refused (PROC_UNAVAIL)",
         [](F& f, std::uint32_t x) { f.Send(Record(W(x) + W(1) + W(0) + W(0) + W(0) + W(3))); },
         VI_ERROR_IO, ""},
    };
    ConfigScope config("");
    Rm rm;
    ASSERT_EQ(rm.status, VI_SUCCESS);
    for (const auto& c : cases) {
        FakeCoreChannel device(c.script);
        Instr instr(rm.session, device.Name());
        ASSERT_EQ(instr.status, VI_SUCCESS) << c.what;
        ASSERT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
        ASSERT_EQ(WriteText(instr.session, "MEAS?"), VI_SUCCESS) << c.what;
        const auto start = Clock::now();
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(ReadOnce(instr.session, 100, &status), c.data) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeoutMs + 700)) << c.what;
    }
}

TEST(Vxi11Peer, SessionOperationsPutTheirCallsOnTheWire)
{
    ConfigScope config("");
    Rm rm;
    FakeCoreChannel device(
        [](FakeCoreChannel& f, std::uint32_t x) { f.Reply(x, ReadResult(4, "ok\n")); });
    Instr instr(rm.session, device.Name());
    ASSERT_EQ(instr.status, VI_SUCCESS);

    // Writes go in chunks of the device's maxRecvSize, END with the last one only, and not
    // at all when VI_ATTR_SEND_END_EN is off.
    ASSERT_EQ(WriteText(instr.session, std::string(2500, 'a')), VI_SUCCESS);
    ASSERT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(WriteText(instr.session, "b"), VI_SUCCESS);
    const auto writes = device.Writes();
    ASSERT_EQ(writes.size(), 4u);
    const size_t sizes[] = {1024, 1024, 452, 1};
    const std::uint32_t flags[] = {0, 0, 8, 0};
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].data.size(), sizes[i]) << i;
        EXPECT_EQ(writes[i].flags & 8, flags[i]) << i;
    }

    ViUInt16 stb = 0;
    EXPECT_EQ(Lib().ReadSTB(instr.session, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x10);
    EXPECT_EQ(Lib().AssertTrigger(instr.session, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
    EXPECT_EQ(Lib().AssertTrigger(instr.session, 5), VI_ERROR_INV_PROT);
    EXPECT_EQ(Lib().Clear(instr.session), VI_SUCCESS);

    // Locks nest; the device is unlocked by the last viUnlock.
    EXPECT_EQ(Lib().Unlock(instr.session), VI_ERROR_SESN_NLOCKED);
    EXPECT_EQ(Lib().Lock(instr.session, VI_SHARED_LOCK, 100, nullptr, nullptr),
              VI_ERROR_INV_LOCK_TYPE);
    EXPECT_EQ(Lib().Lock(instr.session, VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr), VI_SUCCESS);
    ViAccessMode state = 0;
    EXPECT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK));
    EXPECT_EQ(Lib().Lock(instr.session, VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr),
              VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(Lib().Unlock(instr.session), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(Lib().Unlock(instr.session), VI_SUCCESS);
    EXPECT_EQ(Lib().Unlock(instr.session), VI_ERROR_SESN_NLOCKED);

    // The LAN attributes, each at its type's width.
    ViUInt16 value = 0;
    EXPECT_EQ(GetAttr16(instr.session, VI_ATTR_INTF_TYPE, value), VI_SUCCESS);
    EXPECT_EQ(value, VI_INTF_TCPIP);
    EXPECT_EQ(GetAttr16(instr.session, VI_ATTR_TCPIP_IS_HISLIP, value), VI_SUCCESS);
    EXPECT_EQ(value, VI_FALSE);
    EXPECT_EQ(GetAttr16(instr.session, VI_ATTR_TCPIP_PORT, value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_TCPIP_HISLIP_VERSION, &state),
              VI_ERROR_NSUP_ATTR);
    char text[VI_FIND_BUFLEN];
    EXPECT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_TCPIP_DEVICE_NAME, text), VI_SUCCESS);
    EXPECT_STREQ(text, "inst0");
    EXPECT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
    EXPECT_STREQ(text, "127.0.0.1");
}

} // namespace
} // namespace simvisa_test
