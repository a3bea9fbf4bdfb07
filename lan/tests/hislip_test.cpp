// HiSLIP: the message bytes against the protocol's layout, the decoder under split and
// hostile streams, and our VISA's link and the simulated instrument's server against each
// other and against peers that misbehave. Every wait is bounded by a deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_slots.h"
#include "hislip_link.h"
#include "hislip_server.h"
#include "lan/hislip.h"
#include "platform/sockets.h"
#include "simdigitizer/digitizer.h"

namespace {

namespace hs = lan::hislip;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using simvisa::HislipLink;

std::string Hex(std::string_view bytes)
{
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// ---- the bytes of each message type, written out from the protocol's header layout:
// "HS", type, control code, parameter (4 bytes), payload length (8 bytes), payload ----

struct Exact {
    hs::Type type;
    std::uint8_t control;
    std::uint32_t parameter;
    std::string payload;
    const char* hex;
};

const Exact kExact[] = {
    {hs::Type::Initialize, 0, 0x01005356, "hislip0",
     "4853"
     "00"
     "00"
     "01005356"
     "0000000000000007"
     "6869736c697030"},
    {hs::Type::InitializeResponse, 0, 0x01000001, "",
     "4853"
     "01"
     "00"
     "01000001"
     "0000000000000000"},
    {hs::Type::FatalError, 1, 0, "x",
     "4853"
     "02"
     "01"
     "00000000"
     "0000000000000001"
     "78"},
    {hs::Type::Error, 4, 0, "",
     "4853"
     "03"
     "04"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncLock, 1, 3000, "",
     "4853"
     "04"
     "01"
     "00000bb8"
     "0000000000000000"},
    {hs::Type::AsyncLockResponse, 2, 0, "",
     "4853"
     "05"
     "02"
     "00000000"
     "0000000000000000"},
    {hs::Type::Data, 1, 0xFFFFFF00, "*ID",
     "4853"
     "06"
     "01"
     "ffffff00"
     "0000000000000003"
     "2a4944"},
    {hs::Type::DataEnd, 0, 0xFFFFFF02, "N?\n",
     "4853"
     "07"
     "00"
     "ffffff02"
     "0000000000000003"
     "4e3f0a"},
    {hs::Type::DeviceClearComplete, 0, 0, "",
     "4853"
     "08"
     "00"
     "00000000"
     "0000000000000000"},
    {hs::Type::DeviceClearAcknowledge, 0, 0, "",
     "4853"
     "09"
     "00"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncRemoteLocalControl, 1, 0, "",
     "4853"
     "0a"
     "01"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncRemoteLocalResponse, 0, 0, "",
     "4853"
     "0b"
     "00"
     "00000000"
     "0000000000000000"},
    {hs::Type::Trigger, 1, 0xFFFFFF04, "",
     "4853"
     "0c"
     "01"
     "ffffff04"
     "0000000000000000"},
    {hs::Type::Interrupted, 0, 0xFFFFFF06, "",
     "4853"
     "0d"
     "00"
     "ffffff06"
     "0000000000000000"},
    {hs::Type::AsyncInterrupted, 0, 0xFFFFFF06, "",
     "4853"
     "0e"
     "00"
     "ffffff06"
     "0000000000000000"},
    {hs::Type::AsyncMaximumMessageSize, 0, 0, std::string("\0\0\0\0\0\x10\0\0", 8),
     "4853"
     "0f"
     "00"
     "00000000"
     "0000000000000008"
     "0000000000100000"},
    {hs::Type::AsyncMaximumMessageSizeResponse, 0, 0, std::string("\0\0\0\0\0\1\0\0", 8),
     "4853"
     "10"
     "00"
     "00000000"
     "0000000000000008"
     "0000000000010000"},
    {hs::Type::AsyncInitialize, 0, 0x00000001, "",
     "4853"
     "11"
     "00"
     "00000001"
     "0000000000000000"},
    {hs::Type::AsyncInitializeResponse, 0, 0x00004d54, "",
     "4853"
     "12"
     "00"
     "00004d54"
     "0000000000000000"},
    {hs::Type::AsyncDeviceClear, 0, 0, "",
     "4853"
     "13"
     "00"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncServiceRequest, 0x50, 0, "",
     "4853"
     "14"
     "50"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncStatusQuery, 1, 0xFFFFFF02, "",
     "4853"
     "15"
     "01"
     "ffffff02"
     "0000000000000000"},
    {hs::Type::AsyncStatusResponse, 0x10, 0, "",
     "4853"
     "16"
     "10"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncDeviceClearAcknowledge, 0, 0, "",
     "4853"
     "17"
     "00"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncLockInfo, 0, 0, "",
     "4853"
     "18"
     "00"
     "00000000"
     "0000000000000000"},
    {hs::Type::AsyncLockInfoResponse, 1, 2, "",
     "4853"
     "19"
     "01"
     "00000002"
     "0000000000000000"},
};

TEST(HislipCodecTest, EveryMessageTypeEncodesToTheProtocolsBytes)
{
    ASSERT_EQ(std::size(kExact), hs::kLastType + 1u);
    for (const Exact& e : kExact) {
        SCOPED_TRACE(hs::TypeName(static_cast<std::uint8_t>(e.type)));
        EXPECT_EQ(Hex(hs::Encode(e.type, e.control, e.parameter, e.payload)), e.hex);
    }
}

// All of them in one stream, fed one byte at a time and then whole: the same messages.
TEST(HislipCodecTest, DecoderGivesTheSameMessagesHoweverTheBytesAreSplit)
{
    std::string stream;
    for (const Exact& e : kExact)
        stream += hs::Encode(e.type, e.control, e.parameter, e.payload);
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(step);
        hs::Decoder d(64);
        std::size_t next = 0;
        for (std::size_t pos = 0; pos < stream.size(); pos += step) {
            std::string_view piece = std::string_view(stream).substr(pos, step);
            while (!piece.empty()) {
                const auto st = d.Feed(piece);
                if (st == hs::Decoder::Status::NeedMore) continue;
                ASSERT_EQ(st, hs::Decoder::Status::Message);
                ASSERT_LT(next, std::size(kExact));
                EXPECT_EQ(d.header().type, static_cast<std::uint8_t>(kExact[next].type));
                EXPECT_EQ(d.header().control, kExact[next].control);
                EXPECT_EQ(d.header().parameter, kExact[next].parameter);
                EXPECT_EQ(d.payload(), kExact[next].payload);
                ++next;
            }
        }
        EXPECT_EQ(next, std::size(kExact));
        EXPECT_TRUE(d.AtBoundary());
    }
}

// The peer's length against the maximum: exactly the maximum is a message, one more is
// refused before any room is taken and skipped, so the next message still decodes; a length
// near 2^64 costs nothing; a stream that is not HiSLIP stays refused.
TEST(HislipCodecTest, DecoderChecksTheLengthBeforeTakingRoomForIt)
{
    const std::string atMax = hs::Encode(hs::Type::Data, 0, 1, std::string(100, 'a'));
    const std::string overMax = hs::Encode(hs::Type::Data, 0, 2, std::string(101, 'b'));
    const std::string next = hs::Encode(hs::Type::DataEnd, 0, 3, "ok");
    std::string huge;
    hs::AppendHeader(huge, hs::Type::Data, 0, 4, ~std::uint64_t{0});

    hs::Decoder d(100);
    std::string stream = atMax + overMax + next;
    std::string_view rest(stream);
    ASSERT_EQ(d.Feed(rest), hs::Decoder::Status::Message);
    EXPECT_EQ(d.payload().size(), 100u);
    ASSERT_EQ(d.Feed(rest), hs::Decoder::Status::TooLarge);
    EXPECT_EQ(d.header().parameter, 2u);
    ASSERT_EQ(d.Feed(rest), hs::Decoder::Status::Message);
    EXPECT_EQ(d.header().parameter, 3u);
    EXPECT_EQ(d.payload(), "ok");

    std::string_view h(huge);
    EXPECT_EQ(d.Feed(h), hs::Decoder::Status::TooLarge);
    EXPECT_LT(d.payload().capacity(), 1024u);

    for (const char* garbage : {"GET / HTTP/1.0\r\n", "H", "HT"}) {
        hs::Decoder g(100);
        std::string_view bytes(garbage);
        const auto st = g.Feed(bytes);
        EXPECT_EQ(st, std::string_view(garbage) == "H" ? hs::Decoder::Status::NeedMore
                                                       : hs::Decoder::Status::BadHeader)
            << garbage;
    }
    hs::Decoder broken(100);
    std::string_view bad("XS"), good(next);
    EXPECT_EQ(broken.Feed(bad), hs::Decoder::Status::BadHeader);
    EXPECT_EQ(broken.Feed(good), hs::Decoder::Status::BadHeader);
}

TEST(HislipDeviceNameTest, SubAddressAndPortOfALanDeviceName)
{
    struct Case {
        const char* name;
        const char* subAddress; // nullptr: not a HiSLIP device name
        int port;
    };
    const Case cases[] = {
        {"hislip0", "hislip0", 4880},
        {"HiSLIP3", "HiSLIP3", 4880},
        {"hislip0,5025", "hislip0", 5025},
        {"hislip0,65535", "hislip0", 65535},
        {"inst0", nullptr, 0},
        {"hislip", nullptr, 0},
        {"hislipx", nullptr, 0},
        {"hislip0,", nullptr, 0},
        {"hislip0,0", nullptr, 0},
        {"hislip0,65536", nullptr, 0},
        {"hislip0,50x", nullptr, 0},
        {"hislip0,-1", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = simvisa::ParseHislipDevice(c.name);
        ASSERT_EQ(d.has_value(), c.subAddress != nullptr);
        if (!d) continue;
        EXPECT_EQ(d->subAddress, c.subAddress);
        EXPECT_EQ(d->port, c.port);
    }
}

// ---- a raw peer for the server's tests ----

class RawChannel {
public:
    explicit RawChannel(int port) : m_decoder(~std::uint64_t{0} >> 1)
    {
        m_fd = platform::OpenBlockingSocket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        platform::SetReceiveTimeout(m_fd, 5000);
    }
    ~RawChannel() { platform::CloseSocket(m_fd); }

    void Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const long n = platform::SendSome(m_fd, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }
    void Send(hs::Type type, std::uint8_t control, std::uint32_t parameter,
              std::string_view payload = {})
    {
        Send(hs::Encode(type, control, parameter, payload));
    }
    void ShutdownSending() { platform::ShutdownSending(m_fd); }
    // What of `bytes` the peer takes within `wait`: small pieces, each once the socket has
    // room, so that the blocking socket never waits in the send itself.
    std::size_t SendWithin(const std::string& bytes, std::chrono::milliseconds wait)
    {
        const auto deadline = Clock::now() + wait;
        std::size_t sent = 0;
        while (sent < bytes.size() && Clock::now() < deadline) {
            platform::PollEntry p{m_fd, POLLOUT, 0};
            if (platform::PollSockets(&p, 1, 50) != 1) continue;
            const long n = platform::SendSome(m_fd, bytes.data() + sent,
                                              std::min<std::size_t>(bytes.size() - sent, 1024));
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        return sent;
    }

    // The next message; false at the end of the stream or after 5 s.
    bool Next(hs::Header& header, std::string* payload = nullptr)
    {
        for (;;) {
            std::string_view rest(m_in);
            const auto st = rest.empty() ? hs::Decoder::Status::NeedMore : m_decoder.Feed(rest);
            m_in.erase(0, m_in.size() - rest.size());
            if (st == hs::Decoder::Status::Message) {
                header = m_decoder.header();
                if (payload != nullptr) *payload = m_decoder.payload();
                return true;
            }
            if (st != hs::Decoder::Status::NeedMore) return false;
            char chunk[65536];
            const long n = platform::ReceiveSome(m_fd, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_in.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The type of the next message, -1 at the end of the stream.
    int NextType(std::uint8_t* control = nullptr)
    {
        hs::Header h;
        if (!Next(h)) return -1;
        if (control != nullptr) *control = h.control;
        return h.type;
    }
    bool Closed()
    {
        hs::Header h;
        return !Next(h);
    }

private:
    platform::Socket m_fd;
    hs::Decoder m_decoder;
    std::string m_in;
};

constexpr int T(hs::Type t) { return static_cast<int>(t); }

/// @brief The simulated instrument's HiSLIP server on a free loopback port, in a thread.
class HislipServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        simdig::Config cfg = simdig::DefaultConfig();
        cfg.instant = true;
        m_digitizer = std::make_unique<simdig::Digitizer>(cfg);
        m_server = std::make_unique<simdig::HislipServer>(*m_digitizer, "127.0.0.1", 0, false);
        ASSERT_TRUE(platform::MakeSocketPair(m_stop));
        m_thread = std::thread([this] { m_server->Run(m_stop[0]); });
    }
    void TearDown() override
    {
        platform::SendSome(m_stop[1], "x", 1);
        if (m_thread.joinable()) m_thread.join();
        platform::CloseSocket(m_stop[0]);
        platform::CloseSocket(m_stop[1]);
    }
    int Port() const { return m_server->Port(); }

    std::unique_ptr<HislipLink> Open(ViStatus* statusOut = nullptr)
    {
        ViStatus status = VI_ERROR_SYSTEM_ERROR;
        auto link = HislipLink::Connect("127.0.0.1", Port(), "hislip0", 5s, status);
        if (statusOut != nullptr) *statusOut = status;
        return link;
    }

    // A session opened by hand: both channels initialised.
    struct RawSession {
        std::unique_ptr<RawChannel> sync, async;
    };
    RawSession OpenRaw()
    {
        RawSession s{std::make_unique<RawChannel>(Port()), nullptr};
        s.sync->Send(hs::Type::Initialize, 0, 0x01000000 | 0x5445, "hislip0");
        hs::Header h;
        EXPECT_TRUE(s.sync->Next(h));
        EXPECT_EQ(h.type, T(hs::Type::InitializeResponse));
        s.async = std::make_unique<RawChannel>(Port());
        s.async->Send(hs::Type::AsyncInitialize, 0, h.parameter & 0xFFFF);
        EXPECT_EQ(s.async->NextType(), T(hs::Type::AsyncInitializeResponse));
        return s;
    }

    std::unique_ptr<simdig::Digitizer> m_digitizer;
    std::unique_ptr<simdig::HislipServer> m_server;
    platform::Socket m_stop[2] = {platform::kNoSocket, platform::kNoSocket};
    std::thread m_thread;
};

std::string Ask(HislipLink& link, const std::string& message, ViStatus* status = nullptr)
{
    std::string answer;
    ViStatus st = link.Write(message, true);
    if (st == VI_SUCCESS) st = link.Read(Clock::now() + 5s, answer);
    if (status != nullptr) *status = st;
    return answer;
}

TEST_F(HislipServerTest, OpeningNegotiatesVersionOneAndBothMaximumSizes)
{
    auto link = Open();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Version(), 0x00100000u);
    EXPECT_EQ(link->ServerMaxPayload(), simdig::HislipServer::kMaxPayload);
    EXPECT_EQ(link->MaxMessageKb(), 1024u);
    EXPECT_EQ(Ask(*link, "*IDN?").rfind("MARVOLD-TESSIAN,Q2718,", 0), 0u);
    // One instrument: what a HiSLIP session sets, another connection (a raw-socket client's)
    // reads.
    ASSERT_EQ(link->Write("SAMP:COUN 1234", true), VI_SUCCESS);
    EXPECT_EQ(Ask(*link, "*OPC?"), "1\n");
    auto other = m_digitizer->Connect();
    other->Write("SAMP:COUN?\n", false);
    EXPECT_EQ(other->Read(Clock::now() + 1s).value_or(""), "1234,0\n");
}

TEST_F(HislipServerTest, FetchesBothChannelsOf20000SamplesWhole)
{
    auto link = Open();
    ASSERT_TRUE(link);
    ASSERT_EQ(link->Write("SAMP:COUN 20000;:INIT", true), VI_SUCCESS);
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    const std::string both = Ask(*link, "FETC1?;FETC2?", &status);
    ASSERT_EQ(status, VI_SUCCESS);
    // Two blocks "#540000<data>" joined by ';', and the line feed.
    ASSERT_EQ(both.size(), 2u * (7 + 40000) + 2);
    EXPECT_EQ(both.substr(0, 7), "#540000");
    EXPECT_EQ(both.substr(40007, 8), ";#540000");
    EXPECT_EQ(both.back(), '\n');
    EXPECT_EQ(Ask(*link, "SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(HislipServerTest, ErrorsClearStatusAndInterruptedExchanges)
{
    auto link = Open();
    ASSERT_TRUE(link);
    ASSERT_EQ(link->Write("BOGUS:HEADER", true), VI_SUCCESS);
    EXPECT_EQ(Ask(*link, "SYST:ERR?").substr(0, 5), "-113,");

    // MAV while a response waits, not once it has been read.
    ASSERT_EQ(link->Write("*IDN?", true), VI_SUCCESS);
    ViUInt16 stb = 0;
    ASSERT_EQ(link->ReadStatusByte(Clock::now() + 5s, stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x10, 0x10);
    std::string answer;
    ASSERT_EQ(link->Read(Clock::now() + 5s, answer), VI_SUCCESS);
    ASSERT_EQ(link->ReadStatusByte(Clock::now() + 5s, stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x10, 0);

    // A response never read is gone after a clear: the next query gets its own answer.
    ASSERT_EQ(link->Write("SYST:VERS?", true), VI_SUCCESS);
    EXPECT_EQ(link->ClearDevice(Clock::now() + 5s), VI_SUCCESS);
    EXPECT_EQ(Ask(*link, "*TST?"), "0\n");

    // A new query before the last was read: only the new one's answer comes, once.
    ASSERT_EQ(link->Write("SYST:VERS?", true), VI_SUCCESS);
    EXPECT_EQ(Ask(*link, "*TST?"), "0\n");
    EXPECT_EQ(link->Read(Clock::now() + 300ms, answer), VI_ERROR_TMO);

    // A trigger is accepted and ends nothing the session needs.
    EXPECT_EQ(link->Trigger(), VI_SUCCESS);
    EXPECT_EQ(Ask(*link, "*OPC?"), "1\n");
}

// A clear from another thread does not wait for a read that waits for an answer that will
// never come (a fetch without an acquisition): the read ends, the clear goes through.
TEST_F(HislipServerTest, ClearEndsAReadWaitingInAnotherThread)
{
    auto link = Open();
    ASSERT_TRUE(link);
    ASSERT_EQ(link->Write("*RST;FETC1?", true), VI_SUCCESS);
    ViStatus readStatus = VI_SUCCESS;
    const auto start = Clock::now();
    std::thread reader([&] {
        std::string answer;
        readStatus = link->Read(Clock::now() + 10s, answer);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(link->ClearDevice(Clock::now() + 5s), VI_SUCCESS);
    reader.join();
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(Ask(*link, "*TST?"), "0\n");
}

TEST_F(HislipServerTest, ExclusiveLockHoldsOtherSessionsBack)
{
    auto a = Open();
    auto b = Open();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->Lock("", 0, Clock::now() + 5s), VI_SUCCESS);
    EXPECT_EQ(b->Lock("", 100, Clock::now() + 5s), VI_ERROR_TMO);
    EXPECT_EQ(b->Unlock(Clock::now() + 5s), VI_ERROR_SESN_NLOCKED);
    // b's query waits for the lock; a's own are served meanwhile.
    ASSERT_EQ(b->Write("*TST?", true), VI_SUCCESS);
    std::string answer;
    EXPECT_EQ(b->Read(Clock::now() + 200ms, answer), VI_ERROR_TMO);
    EXPECT_EQ(Ask(*a, "*OPC?"), "1\n");
    ASSERT_EQ(a->Unlock(Clock::now() + 5s), VI_SUCCESS);
    EXPECT_EQ(b->Read(Clock::now() + 5s, answer), VI_SUCCESS);
    EXPECT_EQ(answer, "0\n");
    // A lock waited for is granted when the holder lets go of it.
    ASSERT_EQ(a->Lock("", 0, Clock::now() + 5s), VI_SUCCESS);
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        a->Unlock(Clock::now() + 5s);
    });
    EXPECT_EQ(b->Lock("", 5000, Clock::now() + 5s), VI_SUCCESS);
    release.join();
}

// A message of exactly the announced maximum is taken; one byte more is refused with
// Error "message too large", and the session goes on.
TEST_F(HislipServerTest, PayloadOfExactlyTheMaximumIsTakenOneMoreIsRefused)
{
    RawSession s = OpenRaw();
    const std::size_t max = simdig::HislipServer::kMaxPayload;
    s.async->Send(hs::Type::AsyncMaximumMessageSize, 0, 0, hs::EncodeU64(1 << 20));
    hs::Header h;
    std::string payload;
    ASSERT_TRUE(s.async->Next(h, &payload));
    std::uint64_t serverMax = 0;
    ASSERT_TRUE(hs::DecodeU64(payload, serverMax));
    EXPECT_EQ(serverMax, max);

    // Blanks before the query make it exactly the maximum.
    const std::string query = "*OPC?\n";
    s.sync->Send(hs::Type::DataEnd, 0, hs::kFirstMessageId,
                 std::string(max - query.size(), ' ') + query);
    ASSERT_TRUE(s.sync->Next(h, &payload));
    EXPECT_EQ(h.type, T(hs::Type::DataEnd));
    EXPECT_EQ(h.parameter, hs::kFirstMessageId);
    EXPECT_EQ(payload, "1\n");

    s.sync->Send(hs::Type::DataEnd, 0, hs::kFirstMessageId + 2, std::string(max + 1, ' '));
    std::uint8_t code = 0;
    EXPECT_EQ(s.sync->NextType(&code), T(hs::Type::Error));
    EXPECT_EQ(code, static_cast<std::uint8_t>(hs::ErrorCode::MessageTooLarge));
    s.sync->Send(hs::Type::DataEnd, 0, hs::kFirstMessageId + 4, "*OPC?\n");
    ASSERT_TRUE(s.sync->Next(h, &payload));
    EXPECT_EQ(payload, "1\n");
}

// A response longer than the client takes goes out in Data messages of at most that, the
// last one DataEnd, all with the query's id.
TEST_F(HislipServerTest, ResponseIsCutToTheClientsMaximumMessageSize)
{
    RawSession s = OpenRaw();
    s.async->Send(hs::Type::AsyncMaximumMessageSize, 0, 0, hs::EncodeU64(100));
    EXPECT_EQ(s.async->NextType(), T(hs::Type::AsyncMaximumMessageSizeResponse));
    s.sync->Send(hs::Type::DataEnd, 0, hs::kFirstMessageId, "SAMP:COUN 1000;:INIT;:FETC1?\n");
    hs::Header h;
    std::string payload, all;
    int messages = 0;
    while (s.sync->Next(h, &payload)) {
        ++messages;
        EXPECT_LE(payload.size(), 100u);
        EXPECT_EQ(h.parameter, hs::kFirstMessageId);
        all += payload;
        if (h.type != T(hs::Type::Data)) break;
    }
    EXPECT_EQ(h.type, T(hs::Type::DataEnd));
    EXPECT_EQ(all.size(), 2 + 4 + 2000 + 1u); // "#42000", the codes, '\n'
    EXPECT_EQ(messages, 21);
}

// Synchronized mode: a query sent before the last response was read ends that exchange;
// the client hears of it on both channels with the new message's id.
TEST_F(HislipServerTest, NewMessageBeforeTheResponseWasReadIsInterruptedOnBothChannels)
{
    RawSession s = OpenRaw();
    const std::uint32_t second = hs::kFirstMessageId + 2;
    s.sync->Send(hs::Encode(hs::Type::DataEnd, 0, hs::kFirstMessageId, "SYST:VERS?\n") +
                 hs::Encode(hs::Type::DataEnd, 0, second, "*OPC?\n"));
    hs::Header h;
    std::string payload;
    ASSERT_TRUE(s.sync->Next(h));
    EXPECT_EQ(h.type, T(hs::Type::Interrupted));
    EXPECT_EQ(h.parameter, second);
    ASSERT_TRUE(s.async->Next(h));
    EXPECT_EQ(h.type, T(hs::Type::AsyncInterrupted));
    EXPECT_EQ(h.parameter, second);
    ASSERT_TRUE(s.sync->Next(h, &payload));
    EXPECT_EQ(h.type, T(hs::Type::DataEnd));
    EXPECT_EQ(h.parameter, second);
    EXPECT_EQ(payload, "1\n");
    // The instrument tells it too, as on any other interface.
    s.sync->Send(hs::Type::DataEnd, hs::kRmtDelivered, second + 2, "SYST:ERR?\n");
    ASSERT_TRUE(s.sync->Next(h, &payload));
    EXPECT_EQ(payload.substr(0, 5), "-410,");
}

TEST_F(HislipServerTest, ReplyDueAfterTheClientHalfClosedIsStillSent)
{
    RawSession s = OpenRaw();
    s.sync->Send(hs::Type::DataEnd, 0, hs::kFirstMessageId, "SAMP:COUN 20000;:INIT;:FETC2?\n");
    s.sync->ShutdownSending();
    hs::Header h;
    std::string payload, all;
    while (s.sync->Next(h, &payload)) {
        all += payload;
        if (h.type == T(hs::Type::DataEnd)) break;
    }
    EXPECT_EQ(h.type, T(hs::Type::DataEnd));
    EXPECT_EQ(all.size(), 7 + 40000 + 1u);
    EXPECT_TRUE(s.sync->Closed());
}

// What the server answers to an opening it cannot accept: FatalError with the protocol's
// code, then the connection closes.
TEST_F(HislipServerTest, BadOpeningsGetFatalErrorWithTheStandardCodeAndClose)
{
    struct Case {
        const char* what;
        std::string bytes;
        hs::FatalCode code;
    };
    const Case cases[] = {
        {"not HiSLIP", "GET / HTTP/1.0\r\n\r\n", hs::FatalCode::PoorlyFormedHeader},
        {"data before Initialize", hs::Encode(hs::Type::DataEnd, 0, 0, "*IDN?\n"),
         hs::FatalCode::InvalidInitialization},
        {"unknown session", hs::Encode(hs::Type::AsyncInitialize, 0, 999),
         hs::FatalCode::InvalidInitialization},
        {"no asynchronous channel",
         hs::Encode(hs::Type::Initialize, 0, 0x01000000, "hislip0") +
             hs::Encode(hs::Type::DataEnd, 0, hs::kFirstMessageId, "*IDN?\n"),
         hs::FatalCode::NoBothChannels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawChannel ch(Port());
        ch.Send(c.bytes);
        std::uint8_t code = 0xFF;
        int type = ch.NextType(&code);
        if (type == T(hs::Type::InitializeResponse)) type = ch.NextType(&code);
        EXPECT_EQ(type, T(hs::Type::FatalError));
        EXPECT_EQ(code, static_cast<std::uint8_t>(c.code));
        EXPECT_TRUE(ch.Closed());
    }
    // An unknown type on an open session is an Error, and the session goes on.
    RawSession s = OpenRaw();
    s.async->Send(hs::Type::AsyncLockInfo, 0, 0);
    std::uint8_t control = 0xFF;
    EXPECT_EQ(s.async->NextType(&control), T(hs::Type::AsyncLockInfoResponse));
    EXPECT_EQ(control, 0);
    s.sync->Send(hs::Encode(static_cast<hs::Type>(77), 0, 0));
    EXPECT_EQ(s.sync->NextType(&control), T(hs::Type::Error));
    EXPECT_EQ(control, static_cast<std::uint8_t>(hs::ErrorCode::UnrecognizedType));
}

// A client that sends message after message and reads none of the answers is held back
// by TCP once its answers fill their bound, instead of the server queuing them all.
TEST_F(HislipServerTest, AClientThatDoesNotReadItsAnswersIsNotReadEither)
{
    RawSession s = OpenRaw();
    std::string burst;
    for (int i = 0; i < 4096; ++i)
        burst += hs::Encode(static_cast<hs::Type>(77), 0, 0); // each answered with Error
    std::size_t sent = 0;
    const auto start = Clock::now();
    bool blocked = false;
    while (!blocked && sent < (std::size_t{64} << 20) && Clock::now() - start < 20s) {
        const std::size_t n = s.sync->SendWithin(burst, 1500ms);
        sent += n;
        blocked = n < burst.size();
    }
    // Socket buffers and the answers' bound hold a few MiB; a server without the bound
    // takes all that is sent.
    EXPECT_TRUE(blocked) << sent << " bytes taken";
}

TEST_F(HislipServerTest, SessionsPastTheLimitAreRefusedAsMaximumClients)
{
    std::vector<std::unique_ptr<HislipLink>> links;
    for (int i = 0; i < 16; ++i) {
        links.push_back(Open());
        ASSERT_TRUE(links.back()) << i;
    }
    ViStatus status = VI_SUCCESS;
    EXPECT_FALSE(Open(&status));
    EXPECT_EQ(status, VI_ERROR_RSRC_BUSY);
    links.pop_back();
    // The place is free again once a session has gone (the server sees it close first).
    std::unique_ptr<HislipLink> again;
    for (int attempt = 0; attempt < 50 && !again; ++attempt) {
        again = Open();
        if (!again) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(again);

    // The slots are the instrument's, shared with the raw socket's and VXI-11's clients:
    // with all but one taken by those, one session opens, a second does not.
    links.clear();
    again.reset();
    int taken = 0;
    for (int attempt = 0; attempt < 200 && taken < 15; ++attempt) {
        if (simdig::TakeClientSlot())
            ++taken;
        else
            std::this_thread::sleep_for(10ms); // the server sees the sessions close
    }
    ASSERT_EQ(taken, 15);
    auto last = Open();
    EXPECT_TRUE(last);
    EXPECT_FALSE(Open(&status));
    EXPECT_EQ(status, VI_ERROR_RSRC_BUSY);
    for (int i = 0; i < taken; ++i)
        simdig::GiveClientSlot();
}

// ---- our link against peers that misbehave: a fake server that opens the session
// properly, then answers the first query with scripted bytes ----

class FakeServer {
public:
    FakeServer(std::string reply, bool closeAfter) : m_reply(std::move(reply)), m_close(closeAfter)
    {
        m_listen = platform::OpenBlockingSocket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(m_listen, 4), 0);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeServer()
    {
        m_done = true;
        platform::CloseSocket(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    platform::Socket Accept()
    {
        platform::PollEntry p{m_listen, POLLIN, 0};
        if (platform::PollSockets(&p, 1, 5000) != 1) return platform::kNoSocket;
        const platform::Socket fd = accept(m_listen, nullptr, nullptr);
        platform::SetReceiveTimeout(fd, 5000);
        return fd;
    }
    // The next message of `fd`, by the same decoder; false when none comes.
    static bool Next(platform::Socket fd, hs::Decoder& d, std::string& in)
    {
        for (;;) {
            std::string_view rest(in);
            const auto st = rest.empty() ? hs::Decoder::Status::NeedMore : d.Feed(rest);
            in.erase(0, in.size() - rest.size());
            if (st == hs::Decoder::Status::Message) return true;
            if (st != hs::Decoder::Status::NeedMore) return false;
            char chunk[4096];
            const long n = platform::ReceiveSome(fd, chunk, sizeof chunk);
            if (n <= 0) return false;
            in.append(chunk, static_cast<std::size_t>(n));
        }
    }
    static void Put(platform::Socket fd, const std::string& bytes)
    {
        platform::SendSome(fd, bytes.data(), bytes.size());
    }
    void Serve()
    {
        hs::Decoder ds(1 << 20), da(1 << 20);
        std::string ins, ina;
        const platform::Socket sync = Accept();
        if (sync == platform::kNoSocket) return;
        if (Next(sync, ds, ins)) Put(sync, hs::Encode(hs::Type::InitializeResponse, 0, 0x01000007));
        const platform::Socket async = Accept();
        if (async != platform::kNoSocket && Next(async, da, ina)) {
            Put(async, hs::Encode(hs::Type::AsyncInitializeResponse, 0, 0x4142));
            if (Next(async, da, ina))
                Put(async, hs::Encode(hs::Type::AsyncMaximumMessageSizeResponse, 0, 0,
                                      hs::EncodeU64(4096)));
            if (Next(sync, ds, ins)) { // the query
                const std::uint32_t id = ds.header().parameter;
                std::string reply = m_reply;
                // "%ID" in the script is the query's id.
                for (std::size_t at; (at = reply.find("%ID")) != std::string::npos;)
                    reply.replace(at, 3, hs::Encode(hs::Type::Data, 0, id).substr(4, 4));
                Put(sync, reply);
            }
            if (!m_close)
                while (!m_done)
                    std::this_thread::sleep_for(10ms);
            platform::CloseSocket(async);
        }
        platform::CloseSocket(sync);
    }

    std::string m_reply;
    bool m_close;
    platform::Socket m_listen;
    int m_port = 0;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

std::string Header(std::uint8_t type, std::string_view idBytes, std::uint64_t length)
{
    std::string h = "HS";
    h += static_cast<char>(type);
    h += '\0';
    h += idBytes;
    for (int i = 7; i >= 0; --i)
        h += static_cast<char>((length >> (8 * i)) & 0xFF);
    return h;
}

TEST(HislipLinkTest, MisbehavingPeersGiveAnErrorStatusWithinTheTimeOut)
{
    const std::string id = "%ID";
    struct Case {
        const char* what;
        std::string reply;
        bool close;
        ViStatus expected;
    };
    const Case cases[] = {
        {"answers whole", Header(7, id, 3) + "ok\n", false, VI_SUCCESS},
        {"closes before answering", "", true, VI_ERROR_CONN_LOST},
        {"closes inside the payload", Header(7, id, 100) + "only part", true, VI_ERROR_CONN_LOST},
        {"stalls inside the payload", Header(7, id, 100) + "only part", false, VI_ERROR_TMO},
        {"stalls inside the header", "HS\x07", false, VI_ERROR_TMO},
        {"lies about the length", Header(7, id, ~std::uint64_t{0}) + "x", false, VI_ERROR_IO},
        {"sends garbage", "<html>nothing here</html>", false, VI_ERROR_IO},
        {"sends an Error", hs::Encode(hs::Type::Error, 0, 0), false, VI_ERROR_IO},
        {"sends only a stale answer", Header(7, std::string_view("\0\0\0\1", 4), 2) + "x\n", false,
         VI_ERROR_TMO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server(c.reply, c.close);
        ViStatus status = VI_ERROR_SYSTEM_ERROR;
        auto link = HislipLink::Connect("127.0.0.1", server.Port(), "hislip0", 5s, status);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->ServerMaxPayload(), 4096u);
        ASSERT_EQ(link->Write("*IDN?\n", true), VI_SUCCESS);
        std::string answer;
        const auto start = Clock::now();
        EXPECT_EQ(link->Read(start + 300ms, answer), c.expected);
        EXPECT_LT(Clock::now() - start, 3s);
        if (c.expected == VI_SUCCESS) {
            EXPECT_EQ(answer, "ok\n");
        }
    }
}

// A server that stops reading: the write gives up at VI_ATTR_TMO_VALUE, and the session,
// with part of a message on the wire, is not used again.
TEST(HislipLinkTest, WriteToAServerThatStopsReadingEndsAtTheTimeOut)
{
    FakeServer server("", false);
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    auto link = HislipLink::Connect("127.0.0.1", server.Port(), "hislip0", 5s, status);
    ASSERT_TRUE(link);
    link->SetWriteTimeout(300);
    const auto start = Clock::now();
    EXPECT_EQ(link->Write(std::string(64u << 20, 'x'), true), VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(link->Write("*IDN?\n", true), VI_ERROR_CONN_LOST);
}

} // namespace
