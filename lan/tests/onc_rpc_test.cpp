// The codec's edges, where a peer's bytes differ from the tidy case: records in several
// fragments and pieces, opaque data without its padding, lengths past the data or the cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lan/onc_rpc.h"
#include "lan/vxi11.h"
#include "lan/xdr.h"

namespace {

std::string Word(std::uint32_t v)
{
    lan::XdrWriter w;
    w.PutU32(v);
    return w.Take();
}

std::string Fragment(std::string_view bytes, bool last)
{
    return Word(static_cast<std::uint32_t>(bytes.size()) | (last ? 0x80000000u : 0)) +
           std::string(bytes);
}

// Feeds `stream` in pieces of `piece` bytes (0: at once) and gives the records it holds.
std::vector<std::string> Records(const std::string& stream, std::size_t piece, std::size_t cap,
                                 bool& failed)
{
    lan::RecordReader reader(cap);
    std::vector<std::string> records;
    std::string_view rest(stream);
    while (!rest.empty() && !reader.Failed()) {
        std::string_view chunk = piece == 0 ? rest : rest.substr(0, piece);
        const std::size_t fed = chunk.size();
        while (!chunk.empty() && !reader.Failed()) {
            chunk.remove_prefix(reader.Feed(chunk));
            if (reader.HasRecord()) records.push_back(reader.TakeRecord());
        }
        rest.remove_prefix(fed);
    }
    failed = reader.Failed();
    EXPECT_TRUE(failed || !reader.Partial());
    return records;
}

TEST(RecordReader, JoinsFragmentsAndSplitsRecordsWhateverThePieces)
{
    struct Case {
        const char* what;
        std::string stream;
        std::size_t cap;
        std::vector<std::string> records;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"one fragment", Fragment("abcd", true), 100, {"abcd"}, false},
        {"a record split across three fragments",
         Fragment("ab", false) + Fragment("", false) + Fragment("cdefg", true),
         100,
         {"abcdefg"},
         false},
        {"an empty last fragment ends the record",
         Fragment("xy", false) + Fragment("", true),
         100,
         {"xy"},
         false},
        {"two records back to back",
         Fragment("one", true) + Fragment("two", true),
         100,
         {"one", "two"},
         false},
        {"a record exactly at the cap",
         Fragment("12", false) + Fragment("34", true),
         4,
         {"1234"},
         false},
        {"a record past the cap fails before its bytes",
         Fragment("12", false) + Word(0x80000003u),
         4,
         {},
         true},
        {"a length past any cap", Word(0xFFFFFFFFu), 1u << 20, {}, true},
    };
    for (const auto& c : cases)
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            bool failed = false;
            EXPECT_EQ(Records(c.stream, piece, c.cap, failed), c.records)
                << c.what << ", pieces of " << piece;
            EXPECT_EQ(failed, c.failed) << c.what << ", pieces of " << piece;
        }
}

TEST(RecordReader, EncodedRecordsInSmallFragmentsComeBackWhole)
{
    const std::string message(1000, 'm');
    bool failed = false;
    const auto records = Records(lan::EncodeRecord(message, 64), 7, 1000, failed);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], message);
    EXPECT_FALSE(failed);
}

TEST(XdrReader, OpaqueDataWithAndWithoutPaddingAndWithLyingLengths)
{
    struct Case {
        const char* what;
        std::string data;
        std::size_t max;
        bool ok;
        std::string bytes;
        std::size_t remaining; // after the item
    };
    const std::vector<Case> cases = {
        {"padded", Word(5) + "*IDN?" + std::string(3, '\0') + Word(7), 64, true, "*IDN?", 4},
        {"no padding at the end of the data", Word(5) + "*IDN?", 64, true, "*IDN?", 0},
        {"a word's length needs none", Word(4) + "RST\n", 64, true, "RST\n", 0},
        {"part of a padding", Word(5) + "*IDN?" + std::string(1, '\0'), 64, false, "", 0},
        {"a length past the data", Word(6) + "*IDN?", 64, false, "", 0},
        {"a length past the caller's limit", Word(5) + "*IDN?", 4, false, "", 0},
        {"a huge length", Word(0xFFFFFFF0u) + "x", 1u << 30, false, "", 0},
        {"no length at all", std::string("\0\0", 2), 64, false, "", 0},
    };
    for (const auto& c : cases) {
        lan::XdrReader in(c.data);
        std::string_view bytes;
        EXPECT_EQ(in.GetOpaque(bytes, c.max), c.ok) << c.what;
        if (!c.ok) {
            std::uint32_t v = 0;
            EXPECT_FALSE(in.GetU32(v)) << c.what << ": a failure is sticky";
            continue;
        }
        EXPECT_EQ(bytes, c.bytes) << c.what;
        EXPECT_EQ(in.Remaining(), c.remaining) << c.what;
    }
}

TEST(OncRpc, CallsAndRepliesRoundTripAndBadHeadersAreTold)
{
    lan::vxi11::DeviceWriteParms write{7, 2000, 0, lan::vxi11::kFlagEnd, "*IDN?\n"};
    lan::XdrWriter args;
    lan::vxi11::Encode(args, write);
    const std::string call =
        lan::EncodeCall(42, lan::vxi11::kCoreProgram, 1, lan::vxi11::kDeviceWrite, args.Bytes());
    lan::RpcCall decoded;
    ASSERT_EQ(lan::DecodeCall(call, decoded), lan::CallDecode::Ok);
    EXPECT_EQ(decoded.xid, 42u);
    EXPECT_EQ(decoded.prog, lan::vxi11::kCoreProgram);
    EXPECT_EQ(decoded.proc, lan::vxi11::kDeviceWrite);
    lan::XdrReader in(decoded.args);
    lan::vxi11::DeviceWriteParms back;
    ASSERT_TRUE(lan::vxi11::Decode(in, back, 1024));
    EXPECT_EQ(back.data, "*IDN?\n");
    EXPECT_EQ(back.flags, lan::vxi11::kFlagEnd);
    EXPECT_TRUE(in.AtEnd());

    // The header's edges: a reply is no call, RPC version 3 is told apart from garbage,
    // and credentials longer than the 400 bytes allowed are garbage.
    std::string reply = call;
    reply.replace(4, 4, Word(1));
    std::string version3 = call;
    version3.replace(8, 4, Word(3));
    std::string longAuth = call;
    longAuth.replace(28, 4, Word(401));
    const struct {
        const std::string& message;
        lan::CallDecode result;
    } headers[] = {{reply, lan::CallDecode::NotACall},
                   {version3, lan::CallDecode::WrongRpcVersion},
                   {longAuth, lan::CallDecode::Garbage},
                   {call.substr(0, 20), lan::CallDecode::Garbage}};
    for (const auto& h : headers)
        EXPECT_EQ(lan::DecodeCall(h.message, decoded), h.result);

    const auto mismatch = lan::DecodeReply(lan::EncodeProgMismatch(9, 2, 2));
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->stat, lan::AcceptStat::ProgMismatch);
    EXPECT_EQ(mismatch->high, 2u);
    const auto denied = lan::DecodeReply(lan::EncodeRpcMismatch(9));
    ASSERT_TRUE(denied);
    EXPECT_FALSE(denied->accepted);
}

TEST(Portmapper, UniversalAddresses)
{
    EXPECT_EQ(lan::pmap::UniversalAddress(0x7F000001, 1025), "127.0.0.1.4.1");
    EXPECT_EQ(lan::pmap::UniversalAddressPort("127.0.0.1.4.1"), 1025);
    for (const char* bad : {"127.0.0.1.4", "127.0.0.1.4.256", "127.0.0.1.4.1.", "a.b.c.d.e.f", ""})
        EXPECT_FALSE(lan::pmap::UniversalAddressPort(bad)) << bad;
}

} // namespace
