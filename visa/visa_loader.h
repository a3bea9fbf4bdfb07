// Finding and loading the VISA library at run time, as an installation does: header only,
// no toolkit, shared by the program and the instrument driver.
//
// The rule: when the environment variable SFP_VISA_LIBRARY names a file, that file and
// nothing else is used (a wrong name is reported, never quietly replaced by another VISA).
// Otherwise "libvisa.so" through the system's library search, then the versioned names that
// vendor installations leave behind ("libvisa.so.7", "libvisa.so.5", "libvisa.so.1"); on
// Windows "visa32.dll". Each caller names the entry points it needs: a candidate that loads
// but lacks one of them is released and the search goes on, so a stub or a half-removed
// installation early in the list does not hide a complete library later in it. The outcome
// tells "not found" from "missing entry point", and FoundBy()/Problem() say which file was
// taken and how, or what each candidate said.
//
// This header also holds the process's only copy of the operating system's loading calls
// (visa_loader_os); everything that loads a library at run time goes through them.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(_WIN32)
// Only the loader's own declarations: <windows.h> would also bring the user interface's
// name-changing macros (MessageBox becomes MessageBoxA) into every file that includes this.
#include <windef.h>

#include <winbase.h> // after windef.h, which it needs
#else
#include <dlfcn.h>
#endif

#include "visa.h"

/// Environment variable naming the VISA library file to use instead of the search.
inline constexpr const char kVisaLibraryEnvironment[] = "SFP_VISA_LIBRARY";

/// How a load ended.
enum class VisaLoadOutcome {
    Loaded,            // a library with every entry point is loaded
    NotFound,          // no candidate could be loaded at all
    MissingEntryPoint, // a candidate loaded, but each one that did lacked an entry point
};

// The few operating-system calls of run-time loading; the only platform-specific code here.
namespace visa_loader_os {

inline void* Open(const std::string& fileName, std::string& error)
{
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(fileName.c_str());
    if (module == nullptr) error = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
#else
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "cannot be loaded";
    }
    return handle;
#endif
}

inline void* Symbol(void* handle, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

inline void Close(void* handle)
{
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

} // namespace visa_loader_os

/// @brief The VISA entry points the program and the instrument driver call, bound by name.
struct CVisaFunctions {
    decltype(&viOpenDefaultRM) OpenDefaultRM = nullptr;
    decltype(&viFindRsrc) FindRsrc = nullptr;
    decltype(&viFindNext) FindNext = nullptr;
    decltype(&viOpen) Open = nullptr;
    decltype(&viClose) Close = nullptr;
    decltype(&viGetAttribute) GetAttribute = nullptr;
    decltype(&viSetAttribute) SetAttribute = nullptr;
    decltype(&viRead) Read = nullptr;
    decltype(&viWrite) Write = nullptr;
    decltype(&viClear) Clear = nullptr;
    decltype(&viStatusDesc) StatusDesc = nullptr;
};

/// The one list of the entry points and their names: visit(slot, name) for each member of
/// fn, in this order. Binding, the list of names and the check for missing ones all go
/// through it.
template <typename Functions, typename Visit> void ForEachVisaEntry(Functions& fn, Visit&& visit)
{
    visit(fn.OpenDefaultRM, "viOpenDefaultRM");
    visit(fn.FindRsrc, "viFindRsrc");
    visit(fn.FindNext, "viFindNext");
    visit(fn.Open, "viOpen");
    visit(fn.Close, "viClose");
    visit(fn.GetAttribute, "viGetAttribute");
    visit(fn.SetAttribute, "viSetAttribute");
    visit(fn.Read, "viRead");
    visit(fn.Write, "viWrite");
    visit(fn.Clear, "viClear");
    visit(fn.StatusDesc, "viStatusDesc");
}

/// Binds every entry point a library has, through symbol(name) (null where it has none):
/// the one way VISA's entry points are bound, whatever loaded the library.
template <typename Lookup> CVisaFunctions BindVisaFunctions(Lookup&& symbol)
{
    CVisaFunctions fn;
    ForEachVisaEntry(fn, [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol(name));
    });
    return fn;
}

/// The names of the entry points a caller needs, in the order they are checked.
using VisaEntryPoints = std::vector<const char*>;

/// Every entry point CVisaFunctions binds: what the instrument driver calls.
inline const VisaEntryPoints& AllVisaEntryPoints()
{
    static const VisaEntryPoints names = [] {
        VisaEntryPoints all;
        CVisaFunctions none;
        ForEachVisaEntry(none, [&](auto&, const char* name) { all.push_back(name); });
        return all;
    }();
    return names;
}

/// The first of the required entry points (names of CVisaFunctions' members) that fn lacks,
/// or null when it has them all.
inline const char* FirstMissingVisaEntry(const CVisaFunctions& fn, const VisaEntryPoints& required)
{
    for (const char* wanted : required) {
        bool bound = false;
        ForEachVisaEntry(fn, [&](const auto& slot, const char* name) {
            if (std::string_view(name) == wanted) bound = slot != nullptr;
        });
        if (!bound) return wanted;
    }
    return nullptr;
}

/// @brief A VISA library found by the installation's rule and loaded at run time.
///
/// Released when destroyed (or by Release); a holder that must keep VISA for the life of
/// the process (sessions live inside it) simply never destroys it.
class CVisaLibrary {
public:
    CVisaLibrary() = default;
    ~CVisaLibrary() { Release(); }
    CVisaLibrary(const CVisaLibrary&) = delete;
    CVisaLibrary& operator=(const CVisaLibrary&) = delete;
    CVisaLibrary(CVisaLibrary&& other) noexcept { *this = std::move(other); }
    CVisaLibrary& operator=(CVisaLibrary&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_pHandle = std::exchange(other.m_pHandle, nullptr);
            m_fn = std::exchange(other.m_fn, CVisaFunctions{});
            m_eOutcome = std::exchange(other.m_eOutcome, VisaLoadOutcome::NotFound);
            m_strFoundBy = std::move(other.m_strFoundBy);
            m_strFileName = std::move(other.m_strFileName);
            m_strProblem = std::move(other.m_strProblem);
        }
        return *this;
    }

    /// The file names the rule tries, in order: the environment's file alone when
    /// SFP_VISA_LIBRARY is set and not empty, else this platform's names.
    static std::vector<std::string> Candidates()
    {
        const char* chosen = std::getenv(kVisaLibraryEnvironment);
        if (chosen != nullptr && *chosen != '\0') return {chosen};
#if defined(_WIN32)
        return {"visa32.dll"};
#else
        return {"libvisa.so", "libvisa.so.7", "libvisa.so.5", "libvisa.so.1"};
#endif
    }

    /// Loads VISA by the rule (releasing any library held before): the first candidate
    /// that exports every entry point in `required`.
    VisaLoadOutcome Load(const VisaEntryPoints& required = AllVisaEntryPoints())
    {
        const char* chosen = std::getenv(kVisaLibraryEnvironment);
        const bool fromEnvironment = chosen != nullptr && *chosen != '\0';
        return LoadFirstOf(Candidates(), required,
                           fromEnvironment ? std::string(kVisaLibraryEnvironment) + "="
                                           : std::string("system search: "));
    }

    /// Loads exactly this file (a bare name goes through the system's library search).
    VisaLoadOutcome LoadFile(const std::string& fileName,
                             const VisaEntryPoints& required = AllVisaEntryPoints())
    {
        return LoadFirstOf({fileName}, required, "file: ");
    }

    void Release()
    {
        if (m_pHandle != nullptr) visa_loader_os::Close(m_pHandle);
        Forget();
    }

    /// Hands the loaded library's handle over to the caller, who releases it with
    /// visa_loader_os::Close; this object then holds nothing. Null when nothing is loaded.
    void* Detach()
    {
        void* handle = m_pHandle;
        Forget();
        return handle;
    }

    bool IsLoaded() const { return m_pHandle != nullptr; }
    VisaLoadOutcome Outcome() const { return m_eOutcome; }
    /// The bound entry points: while IsLoaded(), every required one is set (the others
    /// when the library has them).
    const CVisaFunctions& Fn() const { return m_fn; }
    /// Which file is in use and how it was found, e.g. "system search: libvisa.so" or
    /// "SFP_VISA_LIBRARY=/opt/visa/libvisa.so"; empty when nothing is loaded.
    const std::string& FoundBy() const { return m_strFoundBy; }
    /// The candidate's file name as the rule tried it (e.g. "libvisa.so.7"); empty when
    /// nothing is loaded.
    const std::string& FileName() const { return m_strFileName; }
    /// What went wrong with each candidate that was not taken, one "<file>: <reason>" per
    /// candidate, separated by "; ". Empty when the first candidate was taken.
    const std::string& Problem() const { return m_strProblem; }
    /// Any entry point of the loaded library by name, or null.
    void* Symbol(const char* name) const
    {
        return m_pHandle != nullptr ? visa_loader_os::Symbol(m_pHandle, name) : nullptr;
    }

private:
    void Forget()
    {
        m_pHandle = nullptr;
        m_fn = CVisaFunctions{};
        m_eOutcome = VisaLoadOutcome::NotFound;
        m_strFileName.clear();
    }

    VisaLoadOutcome LoadFirstOf(const std::vector<std::string>& candidates,
                                const VisaEntryPoints& required, const std::string& how)
    {
        Release();
        m_strFoundBy.clear();
        m_strProblem.clear();
        bool anyLoaded = false;
        for (const std::string& file : candidates) {
            std::string error;
            void* handle = visa_loader_os::Open(file, error);
            if (handle == nullptr) {
                Note(file + ": not found (" + error + ")");
                continue;
            }
            anyLoaded = true;
            const CVisaFunctions fn = BindVisaFunctions(
                [handle](const char* name) { return visa_loader_os::Symbol(handle, name); });
            if (const char* missing = FirstMissingVisaEntry(fn, required)) {
                visa_loader_os::Close(handle);
                Note(file + ": missing entry point " + missing);
                continue;
            }
            m_pHandle = handle;
            m_fn = fn;
            m_strFoundBy = how + file;
            m_strFileName = file;
            m_eOutcome = VisaLoadOutcome::Loaded;
            return m_eOutcome;
        }
        m_eOutcome = anyLoaded ? VisaLoadOutcome::MissingEntryPoint : VisaLoadOutcome::NotFound;
        return m_eOutcome;
    }

    void Note(const std::string& text)
    {
        if (!m_strProblem.empty()) m_strProblem += "; ";
        m_strProblem += text;
    }

    void* m_pHandle = nullptr;
    CVisaFunctions m_fn;
    VisaLoadOutcome m_eOutcome = VisaLoadOutcome::NotFound;
    std::string m_strFoundBy;
    std::string m_strFileName;
    std::string m_strProblem;
};
