// Driver sessions: opening, finding a session from its handle, and message I/O over VISA.
#include "session.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mtq2718.h"
#include "protocol.h"
#include "visa_call.h"

namespace mtq2718 {
namespace {

// The sessions this driver opened; a user-data value is followed only if it is one of them.
std::mutex g_registryMutex;
std::vector<std::unique_ptr<Session>>& Registry()
{
    static std::vector<std::unique_ptr<Session>> sessions;
    return sessions;
}

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr ViUInt32 kOpenTimeout = 0; // no lock is asked for, so nothing to wait on

const CVisaFunctions& Visa()
{
    const CVisaFunctions* fn = LoadedVisa();
    if (fn == nullptr) Fail(MTQ2718_ERROR_NOT_SESSION); // no VISA: no session either
    return *fn;
}

// Whether the resource's interface lacks END, so that only a line feed can end a response
// message: raw sockets and serial ports. When the interface cannot be told, the line feed
// is enabled as well; the reader copes with either.
bool NeedsTermChar(const CVisaFunctions& visa, ViSession vi)
{
    ViUInt16 intf = 0;
    if (!TryVisa(visa.GetAttribute, vi, VI_ATTR_INTF_TYPE, static_cast<void*>(&intf))) return true;
    if (intf == VI_INTF_ASRL) return true;
    if (intf != VI_INTF_TCPIP) return false;
    ViChar rsrcClass[256] = {};
    if (!TryVisa(visa.GetAttribute, vi, VI_ATTR_RSRC_CLASS, static_cast<void*>(rsrcClass)))
        return true;
    rsrcClass[sizeof rsrcClass - 1] = '\0';
    return std::strcmp(rsrcClass, "SOCKET") == 0;
}

} // namespace

Session& Session::Open(const char* resourceName, ViStatus& openStatus)
{
    const CVisaFunctions& visa = LoadVisa();
    ViSession rm = VI_NULL;
    CallVisa(visa.OpenDefaultRM, &rm);
    ViSession vi = VI_NULL;
    try {
        openStatus = CallVisa(visa.Open, rm, static_cast<ViConstRsrc>(resourceName),
                              static_cast<ViAccessMode>(VI_NO_LOCK), kOpenTimeout, &vi);
    } catch (...) {
        TryVisa(visa.Close, rm);
        throw;
    }
    Session* session = nullptr;
    try {
        std::lock_guard lock(g_registryMutex);
        Registry().push_back(std::unique_ptr<Session>(new Session(rm, vi)));
        session = Registry().back().get();
    } catch (...) {
        TryVisa(visa.Close, vi);
        TryVisa(visa.Close, rm);
        throw;
    }
    try {
        CallVisa(visa.SetAttribute, vi, static_cast<ViAttr>(VI_ATTR_USER_DATA),
                 static_cast<ViAttrState>(reinterpret_cast<std::uintptr_t>(session)));
        CallVisa(visa.SetAttribute, vi, static_cast<ViAttr>(VI_ATTR_TERMCHAR),
                 static_cast<ViAttrState>('\n'));
        const bool termChar = NeedsTermChar(visa, vi);
        CallVisa(visa.SetAttribute, vi, static_cast<ViAttr>(VI_ATTR_TERMCHAR_EN),
                 static_cast<ViAttrState>(termChar ? VI_TRUE : VI_FALSE));
    } catch (...) {
        session->Discard();
        throw;
    }
    return *session;
}

Session& Session::Find(ViSession vi)
{
    if (vi == VI_NULL) Fail(MTQ2718_ERROR_NOT_SESSION);
    const CVisaFunctions& visa = Visa();
    ViAttrState userData = 0;
    CallVisa(visa.GetAttribute, vi, static_cast<ViAttr>(VI_ATTR_USER_DATA),
             static_cast<void*>(&userData));
    std::lock_guard lock(g_registryMutex);
    for (const auto& session : Registry()) {
        if (reinterpret_cast<std::uintptr_t>(session.get()) == userData && session->m_vi == vi)
            return *session;
    }
    Fail(MTQ2718_ERROR_NOT_SESSION);
}

void Session::Discard()
{
    const CVisaFunctions& visa = Visa();
    TryVisa(visa.Close, m_vi);
    TryVisa(visa.Close, m_rm);
    std::lock_guard lock(g_registryMutex);
    auto& sessions = Registry();
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                  [this](const auto& s) { return s.get() == this; }),
                   sessions.end());
}

void Session::Send(std::string_view command)
{
    std::string message(command);
    message += '\n';
    ViUInt32 written = 0;
    CallVisa(Visa().Write, m_vi, reinterpret_cast<ViConstBuf>(message.data()),
             static_cast<ViUInt32>(message.size()), &written);
    // A write that reports success has sent everything; one that says otherwise left a
    // message cut short in the instrument.
    if (written != message.size()) {
        ClearDevice();
        Fail(VI_ERROR_IO);
    }
}

void Session::Ask(std::string_view query, std::size_t limit, std::string& answer)
{
    Send(query);
    ReadMessage(answer, limit);
}

void Session::Accept(ViStatus parsed)
{
    if (parsed >= VI_SUCCESS) return;
    ClearDevice();
    Fail(parsed);
}

// One response message: up to END, or up to a line feed that is not inside a block's data.
// The buffer never grows beyond limit + 1 bytes; more than `limit` is an oversized answer.
void Session::ReadMessage(std::string& into, std::size_t limit)
{
    const CVisaFunctions& visa = Visa();
    into.clear();
    for (;;) {
        const std::size_t at = into.size();
        const std::size_t room = std::min(kReadChunk, limit + 1 - at);
        into.resize(at + room);
        ViUInt32 got = 0;
        ViStatus status = VI_SUCCESS;
        try {
            status = CallVisa(visa.Read, m_vi, reinterpret_cast<ViPBuf>(into.data() + at),
                              static_cast<ViUInt32>(room), &got);
        } catch (const DriverFailure& failure) {
            into.resize(at);
            // A late answer must not be taken for the next query's.
            if (failure.status == VI_ERROR_TMO) ClearDevice();
            throw;
        }
        into.resize(at +
                    std::min<std::size_t>(got, room)); // a count beyond the buffer is not believed
        if (into.size() > limit) {
            ClearDevice();
            Fail(VI_ERROR_INV_RESPONSE);
        }
        const bool more = status == VI_SUCCESS_MAX_CNT ||
                          (status == VI_SUCCESS_TERM_CHAR && !LineFeedEndsMessage(into));
        if (!more) return;
        if (got == 0) {
            // A read that asks to go on but brought nothing would go on for ever.
            ClearDevice();
            Fail(VI_ERROR_IO);
        }
    }
}

void Session::ClearDevice() { TryVisa(Visa().Clear, m_vi); }

ViUInt32 Session::TimeOut()
{
    ViUInt32 ms = 0;
    CallVisa(Visa().GetAttribute, m_vi, static_cast<ViAttr>(VI_ATTR_TMO_VALUE),
             static_cast<void*>(&ms));
    return ms;
}

void Session::SetTimeOut(ViUInt32 ms)
{
    CallVisa(Visa().SetAttribute, m_vi, static_cast<ViAttr>(VI_ATTR_TMO_VALUE),
             static_cast<ViAttrState>(ms));
}

} // namespace mtq2718
