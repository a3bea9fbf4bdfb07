// libvisa.so loaded by file name, as a program finds a VISA library.
#pragma once

#include <stdexcept>
#include <string>

#include "visa.h"
#include "visa_loader.h"

namespace simvisa_test {

/// @brief The entry points of a VISA library loaded at run time.
struct VisaLibrary {
    explicit VisaLibrary(const char* path)
    {
        std::string error;
        m_handle = visa_loader_os::Open(path, error);
        if (m_handle == nullptr) throw std::runtime_error(std::string(path) + ": " + error);
        Bind(OpenDefaultRM, "viOpenDefaultRM");
        Bind(FindRsrc, "viFindRsrc");
        Bind(FindNext, "viFindNext");
        Bind(ParseRsrc, "viParseRsrc");
        Bind(ParseRsrcEx, "viParseRsrcEx");
        Bind(Open, "viOpen");
        Bind(Close, "viClose");
        Bind(GetAttribute, "viGetAttribute");
        Bind(SetAttribute, "viSetAttribute");
        Bind(StatusDesc, "viStatusDesc");
        Bind(Read, "viRead");
        Bind(Write, "viWrite");
        Bind(Clear, "viClear");
        Bind(Flush, "viFlush");
        Bind(DisableEvent, "viDisableEvent");
        Bind(DiscardEvents, "viDiscardEvents");
        Bind(ReadSTB, "viReadSTB");
        Bind(AssertTrigger, "viAssertTrigger");
        Bind(Lock, "viLock");
        Bind(Unlock, "viUnlock");
    }
    ~VisaLibrary() { visa_loader_os::Close(m_handle); }
    VisaLibrary(const VisaLibrary&) = delete;
    VisaLibrary& operator=(const VisaLibrary&) = delete;

    decltype(&viOpenDefaultRM) OpenDefaultRM = nullptr;
    decltype(&viFindRsrc) FindRsrc = nullptr;
    decltype(&viFindNext) FindNext = nullptr;
    decltype(&viParseRsrc) ParseRsrc = nullptr;
    decltype(&viParseRsrcEx) ParseRsrcEx = nullptr;
    decltype(&viOpen) Open = nullptr;
    decltype(&viClose) Close = nullptr;
    decltype(&viGetAttribute) GetAttribute = nullptr;
    decltype(&viSetAttribute) SetAttribute = nullptr;
    decltype(&viStatusDesc) StatusDesc = nullptr;
    decltype(&viRead) Read = nullptr;
    decltype(&viWrite) Write = nullptr;
    decltype(&viClear) Clear = nullptr;
    decltype(&viFlush) Flush = nullptr;
    decltype(&viDisableEvent) DisableEvent = nullptr;
    decltype(&viDiscardEvents) DiscardEvents = nullptr;
    decltype(&viReadSTB) ReadSTB = nullptr;
    decltype(&viAssertTrigger) AssertTrigger = nullptr;
    decltype(&viLock) Lock = nullptr;
    decltype(&viUnlock) Unlock = nullptr;

private:
    template <typename F> void Bind(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(visa_loader_os::Symbol(m_handle, name));
        if (fn == nullptr) throw std::runtime_error(std::string("missing entry point ") + name);
    }
    void* m_handle = nullptr;
};

} // namespace simvisa_test
