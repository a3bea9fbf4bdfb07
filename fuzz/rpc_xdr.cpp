// The ONC RPC / XDR decoder under arbitrary bytes, as a VXI-11 server meets them: the record
// marking of a TCP stream, the call header, and every core channel message.
//
// Properties: a stream cut into records gives the same records whether it arrives at once
// or a byte at a time, and no record is larger than the cap; a call header and each
// message decode within the record's bytes; a message decoded and encoded again decodes to
// the same fields (the encoder pads what a peer may have left unpadded).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "lan/onc_rpc.h"
#include "lan/vxi11.h"
#include "lan/xdr.h"

namespace {

constexpr std::size_t kCap = 4096;

std::vector<std::string> Records(std::string_view stream, std::size_t piece, bool& failed)
{
    lan::RecordReader reader(kCap);
    std::vector<std::string> records;
    while (!stream.empty() && !reader.Failed()) {
        std::string_view chunk = stream.substr(0, piece);
        stream.remove_prefix(chunk.size());
        while (!chunk.empty() && !reader.Failed()) {
            const std::size_t n = reader.Feed(chunk);
            FUZZ_CHECK(n <= chunk.size());
            chunk.remove_prefix(n);
            if (reader.HasRecord()) records.push_back(reader.TakeRecord());
        }
    }
    failed = reader.Failed();
    return records;
}

// Decodes one message, encodes it again, decodes that: the fields must survive.
template <typename T, typename... Limit> void RoundTrip(std::string_view args, Limit... limit)
{
    lan::XdrReader in(args);
    T m;
    if (!lan::vxi11::Decode(in, m, limit...)) return;
    lan::XdrWriter out;
    lan::vxi11::Encode(out, m);
    FUZZ_CHECK(out.Size() % 4 == 0);
    lan::XdrReader again(out.Bytes());
    T back;
    FUZZ_CHECK(lan::vxi11::Decode(again, back, limit...) && again.AtEnd());
    lan::XdrWriter twice;
    lan::vxi11::Encode(twice, back);
    FUZZ_CHECK(twice.Bytes() == out.Bytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool failedWhole = false;
    bool failedBytewise = false;
    const auto records = Records(bytes, bytes.size() + 1, failedWhole);
    FUZZ_CHECK(Records(bytes, 1, failedBytewise) == records);
    FUZZ_CHECK(failedBytewise == failedWhole);
    for (const auto& r : records)
        FUZZ_CHECK(r.size() <= kCap);

    // The whole input as one message too, so that the decoders see it unframed.
    std::vector<std::string_view> messages(records.begin(), records.end());
    messages.push_back(bytes);
    for (const std::string_view message : messages) {
        lan::RpcCall call;
        if (lan::DecodeCall(message, call) != lan::CallDecode::Ok) {
            (void)lan::DecodeReply(message);
            continue;
        }
        FUZZ_CHECK(call.args.data() >= message.data() &&
                   call.args.data() + call.args.size() == message.data() + message.size());
        using namespace lan::vxi11;
        RoundTrip<CreateLinkParms>(call.args);
        RoundTrip<DeviceWriteParms>(call.args, std::size_t{1024});
        RoundTrip<DeviceReadParms>(call.args);
        RoundTrip<DeviceGenericParms>(call.args);
        RoundTrip<DeviceLockParms>(call.args);
        RoundTrip<DeviceReadResp>(call.args, std::size_t{1024});
        RoundTrip<DeviceReadStbResp>(call.args);
        lan::XdrReader in(call.args);
        lan::pmap::Rpcb rpcb;
        if (lan::pmap::Decode(in, rpcb)) (void)lan::pmap::UniversalAddressPort(rpcb.addr);
    }
    return 0;
}
