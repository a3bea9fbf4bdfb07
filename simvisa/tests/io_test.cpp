// Message-based I/O through libvisa.so: END, counts, termination characters, time-outs,
// clear and flush, binary blocks, and the socket resource against a loopback server.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <thread>

#include "platform/sockets.h"
#include "test_support.h"

namespace simvisa_test {
namespace {

constexpr const char* kIdn = "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00\n";

class IoTest : public testing::Test {
protected:
    IoTest()
        : m_config(WriteYaml("io", "resources:\n"
                                   "  - name: VXI0::24::INSTR\n"
                                   "    digitizer: {instant: true}\n"
                                   "  - name: GPIB0::5::INSTR\n"
                                   "    dialogue:\n"
                                   "      - {ask: A, answer: one}\n"
                                   "      - {ask: B, answer: two}\n")),
          m_instr(m_rm.session, kDigitizer)
    {
    }
    void SetUp() override { ASSERT_EQ(m_instr.status, VI_SUCCESS); }
    ViSession S() const { return m_instr.session; }
    void SetTimeout(ViSession s, ViUInt32 ms)
    {
        ASSERT_EQ(Lib().SetAttribute(s, VI_ATTR_TMO_VALUE, ms), VI_SUCCESS);
    }

    ConfigScope m_config;
    Rm m_rm;
    Instr m_instr;
};

TEST_F(IoTest, AQueryWithoutTerminatorIsAnsweredWholeWithEnd)
{
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS); // five characters, END on the last
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    EXPECT_EQ(ReadOnce(S(), 100, &status), kIdn);
    EXPECT_EQ(status, VI_SUCCESS);
}

TEST_F(IoTest, ACountReachedLeavesTheRestForTheNextRead)
{
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(S(), 8, &status), "MARVOLD-");
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(ReadOnce(S(), 100, &status), std::string(kIdn).substr(8));
    EXPECT_EQ(status, VI_SUCCESS);
    // A count that ends exactly on the END byte: END wins.
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(ReadOnce(S(), static_cast<ViUInt32>(std::strlen(kIdn)), &status), kIdn);
    EXPECT_EQ(status, VI_SUCCESS);
}

TEST_F(IoTest, TheTerminationCharacterEndsAReadOnlyWhenEnabled)
{
    ASSERT_EQ(Lib().SetAttribute(S(), VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(S(), 100, &status), kIdn); // not enabled: the comma is data
    EXPECT_EQ(status, VI_SUCCESS);

    ASSERT_EQ(Lib().SetAttribute(S(), VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    for (const char* part : {"MARVOLD-TESSIAN,", "Q2718,", "SIM00001,"}) {
        EXPECT_EQ(ReadOnce(S(), 100, &status), part);
        EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    }
    EXPECT_EQ(ReadOnce(S(), 100, &status), "A.01.00\n");
    EXPECT_EQ(status, VI_SUCCESS); // ended by END, no comma

    // A termination character on the END byte reports the termination character.
    ASSERT_EQ(Lib().SetAttribute(S(), VI_ATTR_TERMCHAR, '\n'), VI_SUCCESS);
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(ReadOnce(S(), 100, &status), kIdn);
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
}

TEST_F(IoTest, AReadWithoutAnswerTimesOutAfterTheSessionTimeout)
{
    SetTimeout(S(), 50);
    const auto start = Clock::now();
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(S(), 100, &status), "");
    const auto took = Clock::now() - start;
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_GE(took, std::chrono::milliseconds(50));
    EXPECT_LT(took, std::chrono::milliseconds(1500));

    SetTimeout(S(), VI_TMO_IMMEDIATE);
    const auto start0 = Clock::now();
    ReadOnce(S(), 100, &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - start0, std::chrono::milliseconds(1000));
}

TEST_F(IoTest, WithoutEndTheDeviceWaitsForTheRestOfTheMessage)
{
    ASSERT_EQ(Lib().SetAttribute(S(), VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    SetTimeout(S(), 50);
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    ReadOnce(S(), 100, &status);
    EXPECT_EQ(status, VI_ERROR_TMO); // the message is not complete yet
    ASSERT_EQ(WriteText(S(), "\n"), VI_SUCCESS);
    SetTimeout(S(), 2000);
    EXPECT_EQ(ReadOnce(S(), 100, &status), kIdn);
}

TEST_F(IoTest, ClearAndFlushDiscardTheAnswer)
{
    SetTimeout(S(), 50);
    ViStatus status = VI_SUCCESS;
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    ReadOnce(S(), 5, &status);
    ASSERT_EQ(status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(Lib().Clear(S()), VI_SUCCESS);
    ReadOnce(S(), 100, &status);
    EXPECT_EQ(status, VI_ERROR_TMO);

    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    ReadOnce(S(), 5, &status);
    EXPECT_EQ(Lib().Flush(S(), VI_READ_BUF_DISCARD), VI_SUCCESS);
    ReadOnce(S(), 100, &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_EQ(Lib().Flush(S(), 0), VI_ERROR_INV_MASK);
    EXPECT_EQ(Lib().Flush(S(), 0x100), VI_ERROR_INV_MASK);
    EXPECT_EQ(Lib().Flush(S(), VI_READ_BUF | VI_READ_BUF_DISCARD), VI_ERROR_INV_MASK);

    SetTimeout(S(), 2000);
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS); // the session still works
    EXPECT_EQ(ReadOnce(S(), 100, &status), kIdn);
}

TEST_F(IoTest, AFetchedBlockArrivesWholeInPieces)
{
    ASSERT_EQ(WriteText(S(), "SAMP:COUN 20000;:INIT"), VI_SUCCESS);
    ASSERT_EQ(WriteText(S(), "FETC1?"), VI_SUCCESS);
    std::string block;
    ViStatus status = VI_SUCCESS_MAX_CNT;
    int pieces = 0;
    while (status == VI_SUCCESS_MAX_CNT && pieces < 100) {
        block += ReadOnce(S(), 4096, &status);
        ++pieces;
    }
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(pieces, 10); // 7 + 40000 + 1 bytes in 4096-byte reads
    ASSERT_EQ(block.size(), 7u + 40000u + 1u);
    EXPECT_EQ(block.substr(0, 7), "#540000");
    EXPECT_EQ(block.back(), '\n');
}

TEST_F(IoTest, SessionsToOneResourceShareTheInstrument)
{
    Instr other(m_rm.session, kDigitizer);
    ASSERT_EQ(other.status, VI_SUCCESS);
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(other.session, 100, &status), kIdn);
}

TEST_F(IoTest, SuppressedEndReadsOnUntilTheCountOrTheTimeout)
{
    Instr dialogue(m_rm.session, "GPIB0::5::INSTR");
    ASSERT_EQ(dialogue.status, VI_SUCCESS);
    ASSERT_EQ(WriteText(dialogue.session, "A"), VI_SUCCESS);
    ASSERT_EQ(WriteText(dialogue.session, "B\r\n"), VI_SUCCESS);
    ASSERT_EQ(Lib().SetAttribute(dialogue.session, VI_ATTR_SUPPRESS_END_EN, VI_TRUE), VI_SUCCESS);
    SetTimeout(dialogue.session, 50);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(dialogue.session, 6, &status), "one\ntw");
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(ReadOnce(dialogue.session, 100, &status), "o\n"); // what came before the time-out
    EXPECT_EQ(status, VI_ERROR_TMO);
    // A question the device does not know gets no answer.
    ASSERT_EQ(WriteText(dialogue.session, "C"), VI_SUCCESS);
    ReadOnce(dialogue.session, 100, &status);
    EXPECT_EQ(status, VI_ERROR_TMO);
}

TEST_F(IoTest, AGpibDeviceWithoutSecondaryAddressIgnoresOne)
{
    // PyVISA spells GPIB0::5::INSTR as GPIB0::5::0::INSTR.
    Instr withSecondary(m_rm.session, "GPIB0::5::0::INSTR");
    ASSERT_EQ(withSecondary.status, VI_SUCCESS);
    ASSERT_EQ(WriteText(withSecondary.session, "A"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(withSecondary.session, 100, &status), "one\n");
    EXPECT_EQ(Instr(m_rm.session, "GPIB0::6::0::INSTR").status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(Instr(m_rm.session, "GPIB1::5::0::INSTR").status, VI_ERROR_RSRC_NFOUND);
}

std::string Repeat(const std::string& unit, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Regression: 1,500 fetches of the longest acquisition in one message built a 786 MB answer
// inside the program that uses the library.
TEST_F(IoTest, AGreedyMessageGetsABoundedAnswerAndTheNextOneIsAnswered)
{
    constexpr size_t kBlock = 2 + 6 + 2 * 262144;
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(WriteText(S(), "SAMP:COUN MAX;TIM MIN;:INIT;:FETC?" + Repeat(";FETC?", 1500)),
              VI_SUCCESS);
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    const std::string answer = ReadOnce(S(), 8u << 20, &status);
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(answer.size(), 3 * (kBlock + 1)); // three whole blocks, the bound is 2 MiB
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(WriteText(S(), "SYST:ERR?"), VI_SUCCESS);
    EXPECT_EQ(ReadOnce(S(), 100, &status), "-430,\"Query DEADLOCKED\"\n");
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(ReadOnce(S(), 100, &status), kIdn);
}

// Regression: every INIT computed its samples under the instrument's lock, so a viClear
// waited for minutes behind a message of 5,950 INIT;ABOR another thread was writing.
TEST_F(IoTest, AClearDoesNotWaitForLongMessagesAnotherThreadWrites)
{
    const std::string message = "SAMP:COUN MAX;TIM MIN" + Repeat(";:INIT;ABOR", 5950);
    Instr writerSession(m_rm.session, kDigitizer);
    ASSERT_EQ(writerSession.status, VI_SUCCESS);
    std::atomic<int> written{0};
    std::atomic<bool> enough{false};
    std::thread writer([&] {
        while (!enough && written < 1000) {
            WriteText(writerSession.session, message);
            ++written;
        }
    });
    while (written == 0)
        std::this_thread::yield(); // one message through, the next under way
    auto clear = std::async(std::launch::async, [&] { return Lib().Clear(S()); });
    EXPECT_EQ(clear.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    enough = true;
    writer.join();
    EXPECT_EQ(clear.get(), VI_SUCCESS);
    ASSERT_EQ(WriteText(S(), "*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(S(), 100, &status), kIdn);
}

TEST_F(IoTest, BadSessionsAndBuffersAreRefused)
{
    ViUInt32 count = 77;
    EXPECT_EQ(Lib().Read(m_rm.session, nullptr, 0, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Lib().Write(0xBAD, reinterpret_cast<ViConstBuf>("x"), 1, &count),
              VI_ERROR_INV_OBJECT);
    EXPECT_EQ(Lib().Read(S(), nullptr, 10, &count), VI_ERROR_USER_BUF);
    EXPECT_EQ(Lib().Write(S(), nullptr, 10, &count), VI_ERROR_USER_BUF);
    EXPECT_EQ(Lib().Clear(m_rm.session), VI_ERROR_INV_OBJECT);
    ViByte byte = 0;
    EXPECT_EQ(Lib().Read(S(), &byte, 0, nullptr), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(Lib().Write(S(), reinterpret_cast<ViConstBuf>("*CLS"), 4, nullptr), VI_SUCCESS);
}

/// @brief A one-connection SCPI server on the loopback interface with fixed answers; "BYE"
/// closes the connection.
class LoopbackServer {
public:
    explicit LoopbackServer(std::map<std::string, std::string> answers)
        : m_answers(std::move(answers))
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
    ~LoopbackServer()
    {
        // Closing the listener ends a wait in accept() on Winsock; shutting it down first
        // ends it on Linux.
        shutdown(m_listen, 2);
        platform::CloseSocket(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    void Serve()
    {
        const platform::Socket fd = accept(m_listen, nullptr, nullptr);
        if (fd == platform::kNoSocket) return;
        std::string input;
        char chunk[256];
        for (;;) {
            const long n = platform::ReceiveSome(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            input.append(chunk, static_cast<size_t>(n));
            size_t eol;
            bool bye = false;
            while ((eol = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, eol);
                input.erase(0, eol + 1);
                if (line == "BYE") bye = true;
                const auto it = m_answers.find(line);
                if (it != m_answers.end())
                    platform::SendSome(fd, it->second.data(), it->second.size());
            }
            if (bye) break;
        }
        platform::CloseSocket(fd);
    }

    std::map<std::string, std::string> m_answers;
    platform::Socket m_listen = platform::kNoSocket;
    int m_port = 0;
    std::thread m_thread;
};

std::string SocketYaml(int port)
{
    return "resources:\n  - name: TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET\n";
}

TEST(SocketResource, ResponsesAreFramedByLineFeedsOutsideBlocksAndStrings)
{
    const std::string block = std::string("#19a\nb\nc\nd\ne") + "\n"; // line feeds inside
    const std::string quoted = "1,\"x#12\"\n"; // "#12" inside quotes is not a block
    // '#' and a digit, then a byte that cannot be a length digit: no block starts there,
    // so the line feed ends the message (waiting for a header's rest would never end).
    const std::map<std::string, std::string> notBlocks = {{"NB1?", "#5\n"}, {"NB2?", "#2A9\n"}};
    std::map<std::string, std::string> answers = notBlocks;
    answers.insert({{"BLK?", block}, {"TXT?", quoted}});
    LoopbackServer server(answers);
    ConfigScope config(WriteYaml("socket", SocketYaml(server.Port())));
    Rm rm;
    Instr instr(rm.session, "TCPIP0::127.0.0.1::" + std::to_string(server.Port()) + "::SOCKET");
    ASSERT_EQ(instr.status, VI_SUCCESS);
    char cls[VI_FIND_BUFLEN];
    ASSERT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_RSRC_CLASS, cls), VI_SUCCESS);
    EXPECT_STREQ(cls, "SOCKET");
    ViStatus status = VI_SUCCESS;
    ASSERT_EQ(WriteText(instr.session, "BLK?"), VI_SUCCESS); // END goes out as a line feed
    EXPECT_EQ(ReadOnce(instr.session, 100, &status), block);
    EXPECT_EQ(status, VI_SUCCESS);
    ASSERT_EQ(WriteText(instr.session, "TXT?\n"), VI_SUCCESS); // not doubled
    EXPECT_EQ(ReadOnce(instr.session, 100, &status), quoted);
    EXPECT_EQ(status, VI_SUCCESS);
    for (const auto& [query, answer] : notBlocks) {
        ASSERT_EQ(WriteText(instr.session, query), VI_SUCCESS);
        EXPECT_EQ(ReadOnce(instr.session, 100, &status), answer) << query;
        EXPECT_EQ(status, VI_SUCCESS) << query;
    }
    ASSERT_EQ(WriteText(instr.session, "BYE"), VI_SUCCESS);
    ReadOnce(instr.session, 100, &status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
}

TEST(SocketResource, NoServerMeansTheResourceIsNotFound)
{
    // A port that was just free and has no listener.
    const platform::Socket probe = platform::OpenBlockingSocket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    platform::CloseSocket(probe);
    ConfigScope config(WriteYaml("nosrv", SocketYaml(port)));
    Rm rm;
    Instr instr(rm.session, "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET");
    EXPECT_EQ(instr.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(instr.session, static_cast<ViSession>(VI_NULL));
    // Only what the configuration lists is reached: another port is simply not a resource.
    Instr other(rm.session,
                "TCPIP0::127.0.0.1::" + std::to_string(port == 1 ? 2 : port - 1) + "::SOCKET");
    EXPECT_EQ(other.status, VI_ERROR_RSRC_NFOUND);
}

} // namespace
} // namespace simvisa_test
