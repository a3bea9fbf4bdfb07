#include "instrument/shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

class CSystemLibrary final : public CSharedLibrary {
public:
    CSystemLibrary(void* handle, std::string foundAs) : m_handle(handle), m_strFoundAs(std::move(foundAs)) {}
    ~CSystemLibrary() override
    {
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(m_handle));
#else
        dlclose(m_handle);
#endif
    }
    void* Symbol(const char* name) override
    {
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
#else
        return dlsym(m_handle, name);
#endif
    }
    const std::string& FoundAs() const override { return m_strFoundAs; }

private:
    void* m_handle;
    std::string m_strFoundAs;
};

} // namespace

std::unique_ptr<CSharedLibrary> LoadSharedLibrary(const std::string& fileName)
{
#if defined(_WIN32)
    void* handle = LoadLibraryA(fileName.c_str());
#else
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle == nullptr) return nullptr;
    return std::make_unique<CSystemLibrary>(handle, fileName);
}
