// A library loaded at run time by file name, through the system's library search, as an
// installation finds its VISA and its instrument driver.
#pragma once

#include <memory>
#include <string>

/// @brief A loaded library: look entry points up by name; released when destroyed.
class CSharedLibrary {
public:
    virtual ~CSharedLibrary() = default;
    /// The entry point of that name, or null when the library has none.
    virtual void* Symbol(const char* name) = 0;
    /// How the library was found (its file name or path).
    virtual const std::string& FoundAs() const = 0;
};

/// Loads a library by file name (a bare name goes through the system's search); null when
/// it cannot be loaded, with the operating system loader's reason in whyNot when given.
std::unique_ptr<CSharedLibrary> LoadSharedLibrary(const std::string& fileName,
                                                  std::string* whyNot = nullptr);

/// Takes over a handle the operating system's loader returned (released when the result
/// is destroyed); null for a null handle.
std::unique_ptr<CSharedLibrary> AdoptSharedLibrary(void* handle, const std::string& foundAs);

/// The entry point of a library as a function pointer of type F (null when absent).
template <typename F> F LookUp(CSharedLibrary& library, const char* name)
{
    return reinterpret_cast<F>(library.Symbol(name));
}
