/*
 * Implements the fake VISA and driver entry points as free functions. Each one reads its script
 * from FakeVisa::current or FakeDriver::current and appends the call to that object's record.
 * CFakeLibrary serves these functions by name, and CFakeLoader hands the libraries out. A test
 * must point the matching current pointer at its script before any fake runs, because every fake
 * reaches its script through V() and D(). VISA sessions are plain numbers: resource i opens as 100
 * + i, and later calls map the session back to that index. Library loads and releases go into the
 * loader's shared log, which records the order in which the connection code uses them.
 */
#include "support/fake_libraries.h"

#include <algorithm>
#include <cstring>
#include <functional>

// Both pointers start null; each test points them at its own script.
FakeVisa* FakeVisa::current = nullptr;
FakeDriver* FakeDriver::current = nullptr;

namespace {

// Sessions of the fake VISA: 1 is the resource manager, 10 the find list, 100 + i resource i.
constexpr ViSession kRm = 1;
constexpr ViFindList kList = 10;
constexpr ViSession kFirstResource = 100;

FakeVisa& V() { return *FakeVisa::current; }
FakeDriver& D() { return *FakeDriver::current; }

// Holds the position in the find list. FakeFindRsrc resets it to 0 and FakeFindNext advances it,
// so only one search is in progress at a time.
std::size_t g_findIndex = 0;

// Session 102 maps to resources[2]. The resource manager (1), the find list (10) and indices past
// the end map to null, which the callers report as VI_ERROR_INV_OBJECT.
FakeResource* ResourceOf(ViSession s)
{
    if (s < kFirstResource) return nullptr;
    const std::size_t i = s - kFirstResource;
    return i < V().resources.size() ? &V().resources[i] : nullptr;
}

// Once the index passes the last resource, for example when claimedCount exceeds the real list,
// the descriptor is written as an empty string instead of reading past the vector.
void Describe(ViChar desc[])
{
    const std::string& name =
        g_findIndex < V().resources.size() ? V().resources[g_findIndex].name : std::string();
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", name.c_str());
}

ViStatus _VI_FUNC FakeOpenDefaultRM(ViPSession vi)
{
    V().calls.push_back("viOpenDefaultRM");
    // The session is written only on success, so on a scripted failure the caller's variable stays
    // as it was.
    if (V().rmStatus >= 0) *vi = kRm;
    return V().rmStatus;
}

ViStatus _VI_FUNC FakeFindRsrc(ViSession, ViConstString expr, ViPFindList list, ViPUInt32 count,
                               ViChar desc[])
{
    V().calls.push_back(std::string("viFindRsrc(") + expr + ")");
    // A failing search leaves the list, the count and the descriptor unwritten.
    if (V().findStatus < 0) return V().findStatus;
    *list = kList;
    *count =
        V().claimedCount == ~0u ? static_cast<ViUInt32>(V().resources.size()) : V().claimedCount;
    // The index is reset so that each new search starts again at the first resource.
    g_findIndex = 0;
    Describe(desc);
    return V().findStatus;
}

ViStatus _VI_FUNC FakeFindNext(ViFindList, ViChar desc[])
{
    V().calls.push_back("viFindNext");
    // On a scripted failure the index does not advance.
    if (V().findNextStatus < 0) return V().findNextStatus;
    ++g_findIndex;
    Describe(desc);
    return V().findNextStatus;
}

ViStatus _VI_FUNC FakeOpen(ViSession, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                           ViPSession vi)
{
    V().calls.push_back(std::string("viOpen(") + name + "," + std::to_string(mode) + "," +
                        std::to_string(timeout) + ")");
    // The name must match exactly, and the first match wins; an unknown name gives
    // VI_ERROR_RSRC_NFOUND. openSessions counts only successful opens, so a test can check that
    // every open was closed again.
    for (std::size_t i = 0; i < V().resources.size(); ++i) {
        if (V().resources[i].name == name) {
            const ViStatus s = V().resources[i].openStatus;
            if (s >= 0) {
                *vi = kFirstResource + static_cast<ViSession>(i);
                ++V().openSessions;
            }
            return s;
        }
    }
    return VI_ERROR_RSRC_NFOUND;
}

ViStatus _VI_FUNC FakeGetAttribute(ViObject vi, ViAttr attr, void* value)
{
    FakeResource* r = ResourceOf(vi);
    if (r == nullptr) return VI_ERROR_INV_OBJECT;
    ViUInt32* out = static_cast<ViUInt32*>(value);
    // A real VISA writes only the attribute's width; the upper half keeps garbage here
    // to show that only the low 16 bits are used.
    const auto put16 = [&](ViUInt16 v, ViStatus s) {
        if (s >= 0) *out = 0xABCD0000u | v;
        return s;
    };
    // Each of these four attributes is recorded by a short name. Any other attribute returns
    // VI_ERROR_NSUP_ATTR and is not recorded.
    switch (attr) {
    case VI_ATTR_INTF_TYPE:
        V().calls.push_back("intf");
        return put16(r->interfaceType, r->interfaceStatus);
    case VI_ATTR_MANF_ID:
        V().calls.push_back("manf");
        return put16(r->manufacturer, r->manufacturerStatus);
    case VI_ATTR_MODEL_CODE:
        V().calls.push_back("model");
        return put16(r->model, r->modelStatus);
    case VI_ATTR_SLOT:
        V().calls.push_back("slot");
        // The slot goes around put16, so all 32 bits come straight from slotRaw.
        if (r->slotStatus >= 0) *out = r->slotRaw;
        return r->slotStatus;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus _VI_FUNC FakeWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViPUInt32 written)
{
    FakeResource* r = ResourceOf(vi);
    // The bytes are recorded before the session is checked, so a write to an unknown session still
    // shows up in written. Taking exactly count bytes keeps any embedded zeros.
    V().written.emplace_back(reinterpret_cast<const char*>(buf), count);
    V().calls.push_back("viWrite");
    if (r == nullptr) return VI_ERROR_INV_OBJECT;
    if (r->writeStatus >= 0) *written = count;
    return r->writeStatus;
}

ViStatus _VI_FUNC FakeRead(ViSession vi, ViPBuf buf, ViUInt32 count, ViPUInt32 received)
{
    FakeResource* r = ResourceOf(vi);
    V().calls.push_back("viRead(" + std::to_string(count) + ")");
    if (r == nullptr) return VI_ERROR_INV_OBJECT;
    if (r->readStatus < 0) return r->readStatus;
    // At most count bytes of the reply are copied. A longer reply reports VI_SUCCESS_MAX_CNT: a
    // 10-byte reply read with count 4 delivers 4 bytes. Every read starts again at the start of
    // the reply.
    const std::size_t n = std::min<std::size_t>(count, r->reply.size());
    std::memcpy(buf, r->reply.data(), n);
    *received = static_cast<ViUInt32>(n);
    return r->reply.size() > count ? VI_SUCCESS_MAX_CNT : r->readStatus;
}

ViStatus _VI_FUNC FakeClose(ViObject vi)
{
    V().calls.push_back("viClose");
    // Closing the resource manager or the find list is recorded but does not change openSessions.
    if (ResourceOf(vi) != nullptr) --V().openSessions;
    return VI_SUCCESS;
}

// Not recorded among the calls: only the explanation of a failure asks for it.
ViStatus _VI_FUNC FakeStatusDesc(ViObject, ViStatus status, ViChar desc[])
{
    std::snprintf(desc, 256, "VISA text of %d", static_cast<int>(status));
    return VI_SUCCESS;
}

// The driver.
ViStatus Result(const char* entry)
{
    D().calls.push_back(entry);
    const auto it = D().statusOf.find(entry);
    return it != D().statusOf.end() ? it->second : D().status;
}

ViStatus _VI_FUNCH FakeInit(ViRsrc name, ViBoolean idQuery, ViBoolean reset, ViPSession vi)
{
    D().calls.push_back(std::string("mtq2718_init(") + name + "," + std::to_string(idQuery) + "," +
                        std::to_string(reset) + ")");
    // The scripted session number is handed out only when init succeeds.
    if (D().initStatus >= 0) *vi = D().session;
    return D().initStatus;
}
ViStatus _VI_FUNCH FakeTimeOut(ViSession, ViInt32 ms)
{
    D().calls.push_back("mtq2718_timeOut(" + std::to_string(ms) + ")");
    // Looks up statusOf itself, so the call can be recorded with its argument. The new timeout is
    // kept only on success, so a later timeOut_Q reads back the old value after a failed set.
    const auto it = D().statusOf.find("mtq2718_timeOut");
    const ViStatus s = it != D().statusOf.end() ? it->second : D().status;
    if (s >= 0) D().timeoutMs = ms;
    return s;
}
// The value is written before the status is chosen, so the out parameter is filled even when the
// script makes the query fail. sampCount_Q and sampTim_Q work the same way.
ViStatus _VI_FUNCH FakeTimeOutQ(ViSession, ViPInt32 ms)
{
    *ms = D().timeoutMs;
    return Result("mtq2718_timeOut_Q");
}
ViStatus _VI_FUNCH FakeSelfTest(ViSession, ViPInt16 result, ViChar message[])
{
    const ViStatus s = Result("mtq2718_self_test");
    // The result and the message are written only when the status is not negative.
    if (s >= 0) {
        *result = D().selfTestResult;
        std::snprintf(message, 256, "%s", D().selfTestText.c_str());
    }
    return s;
}
ViStatus _VI_FUNCH FakeReset(ViSession) { return Result("mtq2718_reset"); }
ViStatus _VI_FUNCH FakeErrorQuery(ViSession, ViPInt32 number, ViChar message[])
{
    D().calls.push_back("mtq2718_error_query");
    // This call ignores status and statusOf; only errorQueryStatus can make it fail. The queue is
    // served first in, first out, and an empty queue answers 0 with "0,\"No error\"".
    if (D().errorQueryStatus < 0) return D().errorQueryStatus;
    if (D().queue.empty()) {
        *number = 0;
        std::snprintf(message, 256, "0,\"No error\"");
    } else {
        *number = D().queue.front().first;
        std::snprintf(message, 256, "%s", D().queue.front().second.c_str());
        D().queue.erase(D().queue.begin());
    }
    return VI_SUCCESS;
}
ViStatus _VI_FUNCH FakeErrorMessage(ViSession, ViStatus code, ViChar message[])
{
    const ViStatus s = Result("mtq2718_error_message");
    // The message is written even when the scripted status is a failure.
    std::snprintf(message, 256, "text of %d", static_cast<int>(code));
    return s;
}
ViStatus _VI_FUNCH FakeSampCount(ViSession, ViInt32 count, ViInt32 pre)
{
    D().calls.push_back("mtq2718_sampCount(" + std::to_string(count) + "," + std::to_string(pre) +
                        ")");
    // Uses the common status only; a statusOf entry for sampCount has no effect.
    return D().status;
}
ViStatus _VI_FUNCH FakeSampCountQ(ViSession, ViPInt32 count, ViPInt32 pre)
{
    *count = D().count;
    *pre = 0;
    return Result("mtq2718_sampCount_Q");
}
ViStatus _VI_FUNCH FakeSampTim(ViSession, ViReal64) { return Result("mtq2718_sampTim"); }
ViStatus _VI_FUNCH FakeSampTimQ(ViSession, ViPReal64 s)
{
    *s = D().period;
    return Result("mtq2718_sampTim_Q");
}
ViStatus _VI_FUNCH FakeRange(ViSession, ViInt16 ch, ViReal64)
{
    // Records the channel but not the requested value.
    D().calls.push_back("mtq2718_range(" + std::to_string(ch) + ")");
    const auto it = D().statusOf.find("mtq2718_range");
    return it != D().statusOf.end() ? it->second : D().status;
}
ViStatus _VI_FUNCH FakeRangeQ(ViSession, ViInt16 ch, ViPReal64 v)
{
    // Only channels 1 and 2 read range[ch]; range[0] is never used, and any other channel leaves
    // *v untouched.
    if (ch >= 1 && ch <= 2) *v = D().range[ch];
    return Result("mtq2718_range_Q");
}
ViStatus _VI_FUNCH FakeInitImm(ViSession) { return Result("mtq2718_initImm"); }
ViStatus _VI_FUNCH FakeFetchQ(ViSession, ViInt32 wanted, ViInt16 ch1[], ViInt16 ch2[],
                              ViPInt32 delivered)
{
    // Records the count and whether each channel buffer was null, so a test can check which
    // channels were asked for.
    D().calls.push_back(std::string("mtq2718_fetch_Q(") + std::to_string(wanted) + "," +
                        (ch1 ? "ch1" : "null") + "," + (ch2 ? "ch2" : "null") + ")");
    const ViStatus s = D().status;
    if (s < 0) return s;
    for (ViInt32 i = 0; i < wanted; ++i) {
        if (ch1) ch1[i] = 100;
        if (ch2) ch2[i] = -100;
    }
    *delivered = D().deliveredOverride >= 0 ? D().deliveredOverride : wanted;
    return s;
}

// Logs "load" on construction and "release" on destruction into the shared log, which must outlive
// the library. The missing set is read through a function on every lookup, so a test can change it
// after the library exists.
class CFakeLibrary final : public CSharedLibrary {
public:
    CFakeLibrary(std::string name, std::map<std::string, void*> entries,
                 std::function<const std::set<std::string>&()> missing,
                 std::vector<std::string>* lookups, std::vector<std::string>& log)
        : m_strName(std::move(name)), m_entries(std::move(entries)),
          m_fnMissing(std::move(missing)), m_pLookups(lookups), m_log(log)
    {
        m_log.push_back("load " + m_strName);
    }
    ~CFakeLibrary() override { m_log.push_back("release " + m_strName); }
    void* Symbol(const char* name) override
    {
        if (m_pLookups != nullptr) m_pLookups->push_back(name);
        // A name listed as missing returns null even though the map holds an entry for it.
        if (m_fnMissing().count(name) != 0) return nullptr;
        const auto it = m_entries.find(name);
        return it != m_entries.end() ? it->second : nullptr;
    }
    const std::string& FoundAs() const override { return m_strName; }

private:
    std::string m_strName;
    std::map<std::string, void*> m_entries;
    std::function<const std::set<std::string>&()> m_fnMissing;
    std::vector<std::string>* m_pLookups;
    std::vector<std::string>& m_log;
};

// Turns a function pointer into the untyped pointer that Symbol returns.
template <typename F> void* Entry(F f) { return reinterpret_cast<void*>(f); }

} // namespace

std::unique_ptr<CSharedLibrary> MakeFakeVisaLibrary(std::vector<std::string>& log)
{
    std::map<std::string, void*> e = {
        {"viOpenDefaultRM", Entry(&FakeOpenDefaultRM)},
        {"viFindRsrc", Entry(&FakeFindRsrc)},
        {"viFindNext", Entry(&FakeFindNext)},
        {"viOpen", Entry(&FakeOpen)},
        {"viGetAttribute", Entry(&FakeGetAttribute)},
        {"viWrite", Entry(&FakeWrite)},
        {"viRead", Entry(&FakeRead)},
        {"viClose", Entry(&FakeClose)},
        {"viStatusDesc", Entry(&FakeStatusDesc)},
    };
    return std::make_unique<CFakeLibrary>(
        "visa", std::move(e), []() -> const std::set<std::string>& { return V().missing; }, nullptr,
        log);
}

std::unique_ptr<CSharedLibrary> MakeFakeDriverLibrary(std::vector<std::string>& log)
{
    std::map<std::string, void*> e = {
        {"mtq2718_init", Entry(&FakeInit)},
        {"mtq2718_timeOut", Entry(static_cast<mtq2718_timeOut_fn>(&FakeTimeOut))},
        {"mtq2718_timeOut_Q", Entry(static_cast<mtq2718_timeOut_Q_fn>(&FakeTimeOutQ))},
        {"mtq2718_self_test", Entry(static_cast<mtq2718_self_test_fn>(&FakeSelfTest))},
        {"mtq2718_reset", Entry(static_cast<mtq2718_reset_fn>(&FakeReset))},
        {"mtq2718_error_query", Entry(static_cast<mtq2718_error_query_fn>(&FakeErrorQuery))},
        {"mtq2718_error_message", Entry(static_cast<mtq2718_error_message_fn>(&FakeErrorMessage))},
        {"mtq2718_sampCount", Entry(static_cast<mtq2718_sampCount_fn>(&FakeSampCount))},
        {"mtq2718_sampCount_Q", Entry(static_cast<mtq2718_sampCount_Q_fn>(&FakeSampCountQ))},
        {"mtq2718_sampTim", Entry(static_cast<mtq2718_sampTim_fn>(&FakeSampTim))},
        {"mtq2718_sampTim_Q", Entry(static_cast<mtq2718_sampTim_Q_fn>(&FakeSampTimQ))},
        {"mtq2718_range", Entry(static_cast<mtq2718_range_fn>(&FakeRange))},
        {"mtq2718_range_Q", Entry(static_cast<mtq2718_range_Q_fn>(&FakeRangeQ))},
        {"mtq2718_initImm", Entry(static_cast<mtq2718_initImm_fn>(&FakeInitImm))},
        {"mtq2718_fetch_Q", Entry(static_cast<mtq2718_fetch_Q_fn>(&FakeFetchQ))},
    };
    return std::make_unique<CFakeLibrary>(
        "driver", std::move(e), []() -> const std::set<std::string>& { return D().missing; },
        &D().lookups, log);
}

CLoadedVisa CFakeLoader::LoadVisa()
{
    m_log.push_back("try visa");
    CLoadedVisa loaded;
    // A VISA scripted as missing returns an empty CLoadedVisa and sets the problem text. Otherwise
    // the fake library is bound through BindVisa, just as a real library would be.
    if (!m_bVisa) {
        m_strProblem = "visa: not found (scripted)";
        return loaded;
    }
    loaded.library = MakeFakeVisaLibrary(m_log);
    loaded.fn = BindVisa(*loaded.library);
    return loaded;
}

std::unique_ptr<CSharedLibrary> CFakeLoader::LoadDriver()
{
    m_log.push_back("try driver");
    // The problem text is set only on failure; a successful load leaves any earlier text in place.
    if (!m_bDriver) m_strProblem = "driver: not found (scripted)";
    return m_bDriver ? MakeFakeDriverLibrary(m_log) : nullptr;
}
