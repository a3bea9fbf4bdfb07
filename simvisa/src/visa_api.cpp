// The C entry points of the simulated VISA library. Each one is a thin wrapper around the
// system object; Guarded() is the one place where a C++ exception becomes a status, so that
// nothing ever propagates into the calling program. Each one also describes itself to the
// I/O trace (trace.h): its arguments, and after the call what it wrote for the caller.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "status_table.h"
#include "trace.h"
#include "visa.h"
#include "visa_system.h"

using simvisa::VisaSystem;

namespace {

// On Windows the module-definition file (visa32.def) names the exports.
#if defined(_WIN32)
#define SIMVISA_EXPORT extern "C"
#else
#define SIMVISA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

template <typename F> ViStatus Guarded(F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

// The traced call: the line is written once the body has given its status.
template <typename D, typename F> ViStatus Guarded(simvisa::TraceCall<D>& trace, F&& body) noexcept
{
    return trace.End(Guarded(std::forward<F>(body)));
}

// Copies a text into a caller's buffer of VI_FIND_BUFLEN characters, NUL included.
void CopyOut(ViChar* dest, const std::string& text)
{
    if (dest == nullptr) return;
    const size_t n = std::min<size_t>(text.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// An attribute's value as viGetAttribute wrote it, at the width of its type (copied out: a
// caller's buffer need not be aligned for it).
template <typename T> std::int64_t Stored(const void* value)
{
    T v{};
    std::memcpy(&v, value, sizeof v);
    return static_cast<std::int64_t>(v);
}

void TraceAttributeValue(simvisa::TraceLine& line, ViAttr attrName, const void* value)
{
    const simvisa::AttrInfo* info = simvisa::FindAttribute(attrName);
    if (info == nullptr || value == nullptr) return;
    switch (info->type) {
    case simvisa::AttrType::UInt8:
        line.Number("*attrValue", Stored<ViUInt8>(value));
        break;
    case simvisa::AttrType::UInt16:
    case simvisa::AttrType::Boolean:
        line.Number("*attrValue", Stored<ViUInt16>(value));
        break;
    case simvisa::AttrType::Int16:
        line.Number("*attrValue", Stored<ViInt16>(value));
        break;
    case simvisa::AttrType::UInt32:
        line.Number("*attrValue", Stored<ViUInt32>(value));
        break;
    case simvisa::AttrType::UInt64: {
        ViUInt64 v = 0;
        std::memcpy(&v, value, sizeof v);
        line.Hex("*attrValue", v);
        break;
    }
    case simvisa::AttrType::String:
        line.OutText("attrValue", static_cast<const char*>(value));
        break;
    }
}

} // namespace

SIMVISA_EXPORT ViStatus _VI_FUNC viOpenDefaultRM(ViPSession vi)
{
    auto trace = simvisa::Trace("viOpenDefaultRM", VI_NULL, [&](simvisa::TraceLine& line) {
        if (line.Succeeded() && vi != nullptr) line.SetSession(*vi);
        line.Out("vi", vi);
    });
    return Guarded(trace, [&]() -> ViStatus {
        if (vi == nullptr) return VI_ERROR_INV_PARAMETER;
        ViSession rm = VI_NULL;
        const ViStatus status = VisaSystem::Instance().OpenDefaultRM(rm);
        *vi = rm;
        return status;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi,
                                            ViPUInt32 retCnt, ViChar _VI_FAR desc[])
{
    auto trace = simvisa::Trace("viFindRsrc", sesn, [&](simvisa::TraceLine& line) {
        line.Text("expr", expr).Out("vi", vi).Out("retCnt", retCnt).OutText("desc", desc);
    });
    return Guarded(trace, [&]() -> ViStatus {
        std::string first;
        const ViStatus status = VisaSystem::Instance().FindRsrc(sesn, expr, vi, retCnt, first);
        CopyOut(desc, first);
        return status;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viFindNext(ViFindList vi, ViChar _VI_FAR desc[])
{
    auto trace = simvisa::Trace("viFindNext", vi,
                                [&](simvisa::TraceLine& line) { line.OutText("desc", desc); });
    return Guarded(trace, [&]() -> ViStatus {
        std::string name;
        const ViStatus status = VisaSystem::Instance().FindNext(vi, name);
        CopyOut(desc, name);
        return status;
    });
}

namespace {

ViStatus ParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                     ViChar _VI_FAR rsrcClass[], ViChar _VI_FAR expandedUnaliasedName[],
                     ViChar _VI_FAR aliasIfExists[])
{
    return Guarded([&]() -> ViStatus {
        simvisa::ResourceName parsed;
        const ViStatus status = VisaSystem::Instance().ParseRsrc(rmSesn, rsrcName, parsed);
        if (status < VI_SUCCESS) return status;
        if (intfType) *intfType = parsed.intfType;
        if (intfNum) *intfNum = parsed.intfNum;
        CopyOut(rsrcClass, parsed.rsrcClass);
        CopyOut(expandedUnaliasedName, parsed.canonical);
        CopyOut(aliasIfExists, ""); // no aliases in the simulated system
        return status;
    });
}

} // namespace

SIMVISA_EXPORT ViStatus _VI_FUNC viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName,
                                               ViPUInt16 intfType, ViPUInt16 intfNum,
                                               ViChar _VI_FAR rsrcClass[],
                                               ViChar _VI_FAR expandedUnaliasedName[],
                                               ViChar _VI_FAR aliasIfExists[])
{
    auto trace = simvisa::Trace("viParseRsrcEx", rmSesn, [&](simvisa::TraceLine& line) {
        line.Text("rsrcName", rsrcName).Out("intfType", intfType).Out("intfNum", intfNum);
        line.OutText("rsrcClass", rsrcClass)
            .OutText("expandedUnaliasedName", expandedUnaliasedName);
        line.OutText("aliasIfExists", aliasIfExists);
    });
    return trace.End(ParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, rsrcClass,
                                 expandedUnaliasedName, aliasIfExists));
}

SIMVISA_EXPORT ViStatus _VI_FUNC viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName,
                                             ViPUInt16 intfType, ViPUInt16 intfNum)
{
    auto trace = simvisa::Trace("viParseRsrc", rmSesn, [&](simvisa::TraceLine& line) {
        line.Text("rsrcName", rsrcName).Out("intfType", intfType).Out("intfNum", intfNum);
    });
    return trace.End(ParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr));
}

SIMVISA_EXPORT ViStatus _VI_FUNC viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode,
                                        ViUInt32 timeout, ViPSession vi)
{
    auto trace = simvisa::Trace("viOpen", sesn, [&](simvisa::TraceLine& line) {
        line.Text("name", name).Hex("mode", mode).Number("timeout", timeout).Out("vi", vi);
    });
    return Guarded(trace, [&]() -> ViStatus {
        if (vi == nullptr) return VI_ERROR_INV_PARAMETER;
        ViSession session = VI_NULL;
        const ViStatus status = VisaSystem::Instance().Open(sesn, name, mode, timeout, session);
        *vi = session;
        return status;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viClose(ViObject vi)
{
    auto trace = simvisa::Trace("viClose", vi, [](simvisa::TraceLine&) {});
    return Guarded(trace, [&]() -> ViStatus { return VisaSystem::Instance().Close(vi); });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viGetAttribute(ViObject vi, ViAttr attrName,
                                                void _VI_PTR attrValue)
{
    auto trace = simvisa::Trace("viGetAttribute", vi, [&](simvisa::TraceLine& line) {
        line.Attribute("attrName", attrName);
        if (line.Succeeded()) TraceAttributeValue(line, attrName, attrValue);
    });
    return Guarded(trace, [&]() -> ViStatus {
        const auto object = VisaSystem::Instance().Find(vi);
        if (!object) return VI_ERROR_INV_OBJECT;
        const simvisa::AttrInfo* info = simvisa::FindAttribute(attrName);
        if (info == nullptr) return VI_ERROR_NSUP_ATTR;
        if (attrValue == nullptr) return VI_ERROR_USER_BUF;
        simvisa::AttrValue value;
        const ViStatus status = object->GetAttribute(attrName, value);
        if (status >= VI_SUCCESS) simvisa::StoreAttribute(*info, value, attrValue);
        return status;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    auto trace = simvisa::Trace("viSetAttribute", vi, [&](simvisa::TraceLine& line) {
        line.Attribute("attrName", attrName);
        const simvisa::AttrInfo* info = simvisa::FindAttribute(attrName);
        if (info != nullptr && info->type == simvisa::AttrType::UInt64)
            line.Hex("attrValue", attrValue); // user data: an address, as a rule
        else
            line.Number("attrValue", static_cast<std::int64_t>(attrValue));
    });
    return Guarded(trace, [&]() -> ViStatus {
        const auto object = VisaSystem::Instance().Find(vi);
        if (!object) return VI_ERROR_INV_OBJECT;
        if (simvisa::FindAttribute(attrName) == nullptr) return VI_ERROR_NSUP_ATTR;
        return object->SetAttribute(attrName, attrValue);
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viStatusDesc(ViObject vi, ViStatus status, ViChar _VI_FAR desc[])
{
    auto trace = simvisa::Trace("viStatusDesc", vi, [&](simvisa::TraceLine& line) {
        line.Status("status", status).OutText("desc", desc);
    });
    return Guarded(trace, [&]() -> ViStatus {
        if (desc == nullptr) return VI_ERROR_USER_BUF;
        if (const simvisa::StatusEntry* entry = simvisa::FindStatus(status)) {
            CopyOut(desc, std::string(entry->name) + ": " + entry->text);
            return VI_SUCCESS;
        }
        char text[64];
        std::snprintf(text, sizeof text, "Unknown status code 0x%08X.",
                      static_cast<unsigned>(status));
        CopyOut(desc, text);
        return VI_WARN_UNKNOWN_STATUS;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    // The trace shows what was read even when the caller does not ask how much.
    ViUInt32 counted = 0;
    if (retCnt == nullptr) retCnt = &counted;
    auto trace = simvisa::Trace("viRead", vi, [&](simvisa::TraceLine& line) {
        line.Number("cnt", cnt).Bytes("buf", buf, *retCnt);
    });
    return Guarded(trace, [&]() -> ViStatus {
        if (retCnt) *retCnt = 0;
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (buf == nullptr && cnt > 0) return VI_ERROR_USER_BUF;
        ViUInt32 done = 0;
        const ViStatus status = session->Read(buf, cnt, done);
        if (retCnt) *retCnt = done;
        return status;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt,
                                         ViPUInt32 retCnt)
{
    auto trace = simvisa::Trace("viWrite", vi, [&](simvisa::TraceLine& line) {
        line.Bytes("buf", buf, cnt).Number("cnt", cnt);
        if (retCnt != nullptr) line.Number("*retCnt", *retCnt);
    });
    return Guarded(trace, [&]() -> ViStatus {
        if (retCnt) *retCnt = 0;
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (buf == nullptr && cnt > 0) return VI_ERROR_USER_BUF;
        ViUInt32 done = 0;
        const ViStatus status = session->Write(buf, cnt, done);
        if (retCnt) *retCnt = done;
        return status;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viClear(ViSession vi)
{
    auto trace = simvisa::Trace("viClear", vi, [](simvisa::TraceLine&) {});
    return Guarded(trace, [&]() -> ViStatus {
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        return session->Clear();
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viFlush(ViSession vi, ViUInt16 mask)
{
    auto trace =
        simvisa::Trace("viFlush", vi, [&](simvisa::TraceLine& line) { line.Hex("mask", mask); });
    return Guarded(trace, [&]() -> ViStatus {
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        return session->Flush(mask);
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viReadSTB(ViSession vi, ViPUInt16 status)
{
    auto trace = simvisa::Trace("viReadSTB", vi,
                                [&](simvisa::TraceLine& line) { line.Out("status", status); });
    return Guarded(trace, [&]() -> ViStatus {
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (status == nullptr) return VI_ERROR_USER_BUF;
        return session->ReadStb(*status);
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viAssertTrigger(ViSession vi, ViUInt16 protocol)
{
    auto trace = simvisa::Trace("viAssertTrigger", vi, [&](simvisa::TraceLine& line) {
        line.Number("protocol", protocol);
    });
    return Guarded(trace, [&]() -> ViStatus {
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        return session->AssertTrigger(protocol);
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                                        ViConstKeyId requestedKey, ViChar _VI_FAR accessKey[])
{
    auto trace = simvisa::Trace("viLock", vi, [&](simvisa::TraceLine& line) {
        line.Number("lockType", lockType).Number("timeout", timeout);
        if (requestedKey != nullptr) line.Text("requestedKey", requestedKey);
    });
    return Guarded(trace, [&]() -> ViStatus {
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        return session->Lock(lockType, timeout, accessKey);
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viUnlock(ViSession vi)
{
    auto trace = simvisa::Trace("viUnlock", vi, [](simvisa::TraceLine&) {});
    return Guarded(trace, [&]() -> ViStatus {
        const auto session = VisaSystem::Instance().FindInstrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        return session->Unlock();
    });
}

namespace {

// The simulated sessions never raise events, so none can be enabled or queued; clients such
// as PyVISA still switch all events off before they close a session.
ViStatus CheckEventArguments(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    const auto object = VisaSystem::Instance().Find(vi);
    if (!object || object->Kind() == simvisa::ObjectKind::FindList) return VI_ERROR_INV_OBJECT;
    static const ViEventType kEvents[] = {VI_EVENT_IO_COMPLETION,   VI_EVENT_TRIG,
                                          VI_EVENT_SERVICE_REQ,     VI_EVENT_CLEAR,
                                          VI_EVENT_EXCEPTION,       VI_EVENT_GPIB_CIC,
                                          VI_EVENT_GPIB_TALK,       VI_EVENT_GPIB_LISTEN,
                                          VI_EVENT_VXI_VME_SYSFAIL, VI_EVENT_VXI_VME_SYSRESET,
                                          VI_EVENT_VXI_SIGP,        VI_EVENT_VXI_VME_INTR,
                                          VI_EVENT_PXI_INTR,        VI_EVENT_TCPIP_CONNECT,
                                          VI_EVENT_USB_INTR,        VI_ALL_ENABLED_EVENTS};
    if (std::find(std::begin(kEvents), std::end(kEvents), eventType) == std::end(kEvents))
        return VI_ERROR_INV_EVENT;
    if (mechanism == 0 ||
        (mechanism != VI_ALL_MECH && (mechanism & ~(VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR)) != 0))
        return VI_ERROR_INV_MECH;
    return VI_SUCCESS;
}

} // namespace

SIMVISA_EXPORT ViStatus _VI_FUNC viDisableEvent(ViSession vi, ViEventType eventType,
                                                ViUInt16 mechanism)
{
    auto trace = simvisa::Trace("viDisableEvent", vi, [&](simvisa::TraceLine& line) {
        line.Hex("eventType", eventType).Hex("mechanism", mechanism);
    });
    return Guarded(trace, [&]() -> ViStatus {
        const ViStatus status = CheckEventArguments(vi, eventType, mechanism);
        return status < VI_SUCCESS ? status : VI_SUCCESS_EVENT_DIS;
    });
}

SIMVISA_EXPORT ViStatus _VI_FUNC viDiscardEvents(ViSession vi, ViEventType eventType,
                                                 ViUInt16 mechanism)
{
    auto trace = simvisa::Trace("viDiscardEvents", vi, [&](simvisa::TraceLine& line) {
        line.Hex("eventType", eventType).Hex("mechanism", mechanism);
    });
    return Guarded(trace, [&]() -> ViStatus {
        const ViStatus status = CheckEventArguments(vi, eventType, mechanism);
        return status < VI_SUCCESS ? status : VI_SUCCESS_QUEUE_EMPTY;
    });
}
